/*
 * Paints two header sections over the grid's columns, split at the grid's current left column
 * width, with the captions m_strLeft and m_strRight. It stores no layout of its own. A new column
 * width or caption therefore shows only after the next repaint.
 */
#pragma once
#include "platform/ui/propertygridctrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

// The column captions over the list.
class CPropertyGridHeader : public QWidget {
public:
    explicit CPropertyGridHeader(CMFCPropertyGridCtrl* grid) : QWidget(grid), m_grid(grid) {}

    // Plain public captions; assigning them does not schedule a repaint.
    QString m_strLeft;
    QString m_strRight;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int divider = m_grid->GetLeftColumnWidth();
        // The right section takes whatever width is left after the divider, so it follows any
        // resize of the header.
        const QRect sections[2] = {QRect(0, 0, divider, height()),
                                   QRect(divider, 0, width() - divider, height())};
        const QString texts[2] = {m_strLeft, m_strRight};
        for (int i = 0; i < 2; ++i) {
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = sections[i];
            opt.text = texts[i];
            opt.section = i;
            opt.position = i == 0 ? QStyleOptionHeader::Beginning : QStyleOptionHeader::End;
            opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        }
    }

private:
    CMFCPropertyGridCtrl* m_grid;
};
