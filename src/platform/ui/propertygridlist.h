/*
 * A frameless scroll area whose viewport is painted by the grid's PaintList. Its mouse, key,
 * focus, scroll and resize events are forwarded to the matching grid methods. Only vertical
 * scrolling is offered. Scrolling is reported through ListScrolled rather than by moving the
 * viewport contents, so the grid must draw its rows from the scroll position itself.
 */
#pragma once
#include "platform/ui/propertygridctrl.h"

#include <QAbstractScrollArea>
#include <QFocusEvent>
#include <QPainter>
#include <QPaintEvent>

// The scrolling list of rows. Drawing and input are the grid's; this only routes them.
class CPropertyGridList : public QAbstractScrollArea {
public:
    explicit CPropertyGridList(CMFCPropertyGridCtrl* grid)
        : QAbstractScrollArea(grid), m_grid(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::StrongFocus);
        // Mouse tracking sends move events to ListMouseMove even with no button held.
        viewport()->setMouseTracking(true);
        // The grid paints the whole viewport, so Qt does not fill it first.
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        m_grid->PaintList(painter, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override { m_grid->ListMousePress(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_grid->ListMouseMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_grid->ListMouseRelease(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { m_grid->ListMouseDoubleClick(event); }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys the grid does not consume fall through to the scroll area's default handling.
        if (!m_grid->ListKeyPress(event))
            QAbstractScrollArea::keyPressEvent(event);
    }
    bool focusNextPrevChild(bool next) override
    {
        // Tab and Backtab are offered to the grid first; only if it declines does focus move along
        // the normal chain.
        return m_grid->ListFocusNextPrev(next) || QAbstractScrollArea::focusNextPrevChild(next);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        // Repaints the rows on gaining and on losing focus, so the drawing can follow the focus
        // state.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }
    void scrollContentsBy(int, int) override { m_grid->ListScrolled(); }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The grid is told only after the base class has laid out the viewport and scroll bars.
        m_grid->ListResized();
    }

private:
    CMFCPropertyGridCtrl* m_grid;
};
