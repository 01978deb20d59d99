#pragma once
// Input for the property grid tests: mouse and key events sent straight to a widget.
#include "platform/ui/propertygrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>
#include <vector>

namespace gridtest {

inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pt, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void Click(QWidget* w, const QPoint& pt)
{
    SendMouse(w, QEvent::MouseButtonPress, pt);
    SendMouse(w, QEvent::MouseButtonRelease, pt);
}

// The sequence a real double-click delivers: press, release, double-click, release.
inline void DoubleClick(QWidget* w, const QPoint& pt)
{
    Click(w, pt);
    SendMouse(w, QEvent::MouseButtonDblClick, pt);
    SendMouse(w, QEvent::MouseButtonRelease, pt);
}

// Returns whether the key press was accepted.
inline bool Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    return press.isAccepted();
}

// Points inside an item's name and value cells (viewport coordinates).
inline QPoint NamePoint(const CMFCPropertyGridCtrl& grid, const CMFCPropertyGridProperty* p, int dx = 30)
{
    // Items of a group start one gutter (a row height wide) from the left.
    const QRect r = p->GetRect();
    return QPoint(std::min(r.height() + dx, grid.GetLeftColumnWidth() - 4), r.center().y());
}

inline QPoint ValuePoint(const CMFCPropertyGridCtrl& grid, const CMFCPropertyGridProperty* p, int dx = 20)
{
    return QPoint(grid.GetLeftColumnWidth() + dx, p->GetRect().center().y());
}

// The right end of the value column, where an item's button sits.
inline QPoint ButtonPoint(const CMFCPropertyGridProperty* p)
{
    const QRect r = p->GetRect();
    return QPoint(r.right() - r.height() / 2, r.center().y());
}

// Records every PropertyChanged of a grid.
struct ChangeLog {
    explicit ChangeLog(CMFCPropertyGridCtrl& grid)
    {
        QObject::connect(&grid, &CMFCPropertyGridCtrl::PropertyChanged,
                         [this](CMFCPropertyGridProperty* p) { items.push_back(p); });
    }
    std::vector<CMFCPropertyGridProperty*> items;
};

} // namespace gridtest
