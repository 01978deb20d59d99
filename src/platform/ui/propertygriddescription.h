/*
 * Draws a framed panel, parented to the grid, showing the grid's current selection: its name in
 * bold on one line, cut short with an ellipsis if too wide, and its description word-wrapped
 * below. The selection is read on every paint, so the panel shows a changed selection or text only
 * once it is repainted. With no selection, only the background and frame are drawn.
 */
#pragma once
#include "platform/ui/propertygridctrl.h"
#include "platform/ui/propertygridproperty.h"

#include <QPainter>
#include <QWidget>

// The selected item's name and description under the list.
class CPropertyGridDescription : public QWidget {
public:
    explicit CPropertyGridDescription(CMFCPropertyGridCtrl* grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& pal = palette();
        painter.fillRect(rect(), pal.color(QPalette::Window));
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        CMFCPropertyGridProperty* pSel = m_grid->GetCurSel();
        if (!pSel)
            return;
        // Text keeps 5 px from the left and right edges and 3 px from the top and bottom, inside
        // the 1 px frame.
        const QRect area = rect().adjusted(5, 3, -5, -3);
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fmBold(bold);
        painter.setPen(pal.color(QPalette::WindowText));
        painter.setFont(bold);
        const QRect nameRect(area.left(), area.top(), area.width(), fmBold.height());
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fmBold.elidedText(pSel->GetName(), Qt::ElideRight, area.width()));
        painter.setFont(font());
        // The description starts 2 px below the bold line; e.g. with a 16 px bold font height it
        // begins at area.top() + 18 and may wrap to the bottom of the area.
        const QRect textRect = area.adjusted(0, fmBold.height() + 2, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pSel->GetDescription());
    }

private:
    CMFCPropertyGridCtrl* m_grid;
};
