/*
 * Draws the list rows and turns mouse and key input on the list surface into selection, expansion,
 * column-divider drags and in-place editing. Painting, key handling and selection moves call
 * EnsureLayout first, so m_rows and each item's m_Rect are current. Mouse presses, double-clicks
 * and Tab first end any open edit with EndEditItem(true), and they stop there when the text is
 * refused. DropEditor detaches the editor and gives the focus back to the list. While it does
 * this, m_bDropping tells ListFocusNextPrev to accept the focus step without moving.
 * EmitPendingChanges reports queued value changes only for items still in the grid.
 */
#include "platform/ui/propertygridctrl.h"
#include "platform/ui/propertygriddescription.h"
#include "platform/ui/propertygridheader.h"
#include "platform/ui/propertygridlist.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

// Drawing of the rows and the mouse and key input of the list.

// ---- Drawing ------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::PaintList(QPainter& painter, const QRect& rectUpdate)
{
    // Rows and their rectangles must be current before any m_Rect is compared with the update
    // rectangle.
    EnsureLayout();
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor groupBack = pal.color(QPalette::Window);
    const QColor line = groupBack.darker(112);
    // The selection uses the highlight colours only while the list, the editor or a widget inside
    // the editor has the focus; otherwise it is a darker shade of the window colour.
    const bool bFocus = m_pList->hasFocus() || (m_pEditor && m_pEditor->hasFocus())
                        || (m_pEditor && m_pEditor->isAncestorOf(QApplication::focusWidget()));
    const QColor selBack = bFocus ? pal.color(QPalette::Highlight) : groupBack.darker(125);
    const QColor selText = bFocus ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    const int width = m_pList->viewport()->width();
    const int divider = GetLeftColumnWidth();

    painter.fillRect(rectUpdate, base);
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);

    for (const Row& row : m_rows) {
        CMFCPropertyGridProperty* p = row.pProp;
        const QRect r = p->m_Rect;
        // Rows outside the damaged area are skipped entirely.
        if (!r.intersects(rectUpdate))
            continue;
        const int indent = Indent(p);
        const QColor text = p->IsEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);

        // Group rows are filled across their full width, while items fill only their indent gutter
        // with the group colour.
        if (p->IsGroup()) {
            painter.fillRect(r, groupBack);
        } else {
            painter.fillRect(QRect(0, r.top(), indent, r.height()), groupBack);
        }
        const QRect nameRect = NameRect(p);
        if (p == m_pSel)
            painter.fillRect(nameRect, selBack);

        // Expand box.
        const QRect box = ExpanderRect(p);
        if (!box.isEmpty()) {
            painter.save();
            painter.setPen(pal.color(QPalette::Dark));
            painter.setBrush(base);
            // Shrinking by one pixel keeps the one-pixel outline inside the box.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::Text));
            const int cy = box.center().y();
            const int cx = box.center().x();
            painter.drawLine(box.left() + 2, cy, box.right() - 2, cy);
            // The horizontal bar alone is a minus sign; a collapsed item adds the vertical bar,
            // which makes a plus.
            if (!p->IsExpanded())
                painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
            painter.restore();
        }

        painter.save();
        // Clipping keeps a long name from spilling into the value column.
        painter.setClipRect(nameRect.intersected(rectUpdate));
        painter.setFont(p->IsGroup() ? bold : normal);
        painter.setPen(p == m_pSel && p->IsEnabled() ? selText : text);
        p->OnDrawName(painter, nameRect);
        painter.restore();

        if (!p->IsGroup()) {
            QRect valueRect = ValueRect(p);
            const QRect buttonRect = ButtonRect(p);
            QRect textRect = valueRect;
            // The value text stops one pixel left of the button, so the two never overlap.
            if (!buttonRect.isEmpty())
                textRect.setRight(buttonRect.left() - 1);
            painter.save();
            painter.setClipRect(textRect.intersected(rectUpdate));
            // Bold marks a modified value only while marking is switched on.
            painter.setFont(m_bMarkModified && p->IsModified() ? bold : normal);
            painter.setPen(text);
            p->OnDrawValue(painter, textRect);
            painter.restore();
            if (!buttonRect.isEmpty()) {
                painter.save();
                painter.setClipRect(buttonRect.intersected(rectUpdate));
                painter.setFont(normal);
                painter.setPen(text);
                p->OnDrawButton(painter, buttonRect);
                painter.restore();
            }
            painter.setPen(line);
            painter.drawLine(divider, r.top(), divider, r.bottom());
        }
        painter.setPen(line);
        // For items, the row separator starts at the indent, so the gutter reads as one continuous
        // band.
        painter.drawLine(p->IsGroup() ? 0 : indent, r.bottom(), width - 1, r.bottom());
    }
    // The gutter continues under the last row, as does the column divider.
    const int end = m_rows.empty() ? 0 : m_rows.back().pProp->m_Rect.bottom() + 1;
    if (end < m_pList->viewport()->height()) {
        const QRect rest(0, end, width, m_pList->viewport()->height() - end);
        // Below the rows, only a gutter strip as wide as one row height is filled; the rest keeps
        // the base colour from the first fill.
        painter.fillRect(QRect(0, end, m_nRowHeight, rest.height()).intersected(rectUpdate), groupBack);
    }
}

// ---- Input --------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::ListMousePress(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    // The edit is ended before the hit test, so a click on another row commits the old text first.
    if (m_pEditor && !EndEditItem(true))
        return;  // refused text keeps the edit open
    CMFCPropertyGridProperty* p = HitTest(pt);
    if (!p)
        return;
    const Zone zone = ZoneAt(p, pt);
    // A left press on the divider only starts tracking; the selection is left as it was.
    if (zone == Zone::Divider && event->button() == Qt::LeftButton) {
        m_bTracking = true;
        return;
    }
    // Any button selects the row, but only the left button goes on to act on it.
    Select(p, false);
    if (event->button() != Qt::LeftButton)
        return;
    if (zone == Zone::Expander) {
        ToggleExpand(p);
        return;
    }
    // Groups and disabled items react only to their expander.
    if (p->IsGroup() || !p->IsEnabled())
        return;
    switch (zone) {
    case Zone::Name:
        p->OnClickName(pt);
        break;
    case Zone::Value:
        EditItem(p, &pt);
        break;
    case Zone::Button:
        p->OnClickButton(pt);
        break;
    default:
        break;
    }
}

void CMFCPropertyGridCtrl::ListMouseMove(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_bTracking) {
        // While tracking, the divider follows the pointer's x position.
        SetLeftColumnWidth(pt.x());
        return;
    }
    CMFCPropertyGridProperty* p = HitTest(pt);
    const bool bDivider = p && ZoneAt(p, pt) == Zone::Divider;
    m_pList->viewport()->setCursor(bDivider ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CMFCPropertyGridCtrl::ListMouseRelease(QMouseEvent*)
{
    // Any button release ends a divider drag.
    m_bTracking = false;
}

void CMFCPropertyGridCtrl::ListMouseDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    if (m_pEditor && !EndEditItem(true))
        return;
    CMFCPropertyGridProperty* p = HitTest(pt);
    if (!p)
        return;
    const Zone zone = ZoneAt(p, pt);
    if (zone == Zone::Divider)
        return;
    Select(p, false);
    // A double-click anywhere on a group row toggles it, not just on its box.
    if (zone == Zone::Expander || p->IsGroup()) {
        ToggleExpand(p);
        return;
    }
    if (!p->IsEnabled())
        return;
    if (zone == Zone::Button) {
        p->OnClickButton(pt);
        return;
    }
    const bool bHasSubItems = !p->m_lstSubItems.empty();
    // The item handles the double-click first. The grid toggles it only when the item declines and
    // has sub-items, and only if the item is still in the grid after OnDblClk.
    if (!p->OnDblClk(pt) && bHasSubItems && IsOwnedItem(p))
        ToggleExpand(p);
}

bool CMFCPropertyGridCtrl::ListKeyPress(QKeyEvent* event)
{
    EnsureLayout();
    CMFCPropertyGridProperty* p = m_pSel;
    // For example, a viewport 200 pixels high with 20-pixel rows gives 9 rows per page. The result
    // is never below 1.
    const int pageRows = std::max(1, m_pList->viewport()->height() / m_nRowHeight - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        MoveSelection(-1);
        return true;
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier)
            OpenButton(p);
        else
            MoveSelection(1);
        return true;
    case Qt::Key_F4:
        OpenButton(p);
        return true;
    case Qt::Key_PageUp:
        MoveSelection(-pageRows);
        return true;
    case Qt::Key_PageDown:
        MoveSelection(pageRows);
        return true;
    case Qt::Key_Home:
        // Passing the full row count is enough, because MoveSelection clamps to the first or last
        // row.
        MoveSelection(-static_cast<int>(m_rows.size()));
        return true;
    case Qt::Key_End:
        MoveSelection(static_cast<int>(m_rows.size()));
        return true;
    case Qt::Key_Left:
        if (!p)
            return true;
        // Left collapses an expanded item first; a second press then selects its parent.
        if (!p->m_lstSubItems.empty() && p->IsExpanded())
            p->Expand(false);
        else if (p->m_pParent)
            SetCurSel(p->m_pParent);
        return true;
    case Qt::Key_Right:
        if (p && !p->m_lstSubItems.empty())
            p->Expand(true);
        return true;
    case Qt::Key_Plus:
        if (p && !p->m_lstSubItems.empty())
            p->Expand(true);
        return true;
    case Qt::Key_Minus:
        if (p && !p->m_lstSubItems.empty())
            p->Expand(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (!p)
            return true;
        if (p->IsGroup()) {
            ToggleExpand(p);
        } else if (p->IsEnabled() && !EditItem(p) && IsOwnedItem(p) && p->HasButton()) {
            EnsureLayout();
            p->OnClickButton(ButtonRect(p).center());
        }
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // A printable character typed without Ctrl or Alt goes to the item, and PushChar's result
    // decides whether the key is consumed.
    if (p && !p->IsGroup() && p->IsEnabled() && !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return p->PushChar(text.at(0));
    return false;
}

bool CMFCPropertyGridCtrl::ListFocusNextPrev(bool bNext)
{
    if (m_bDropping)
        return true;  // focus leaving a closing editor; the list takes it
    // A refused edit keeps the focus where it is.
    if (m_pEditor && !EndEditItem(true))
        return true;
    // Tab moves to the next or previous non-group row without editing it; false is returned when
    // no such row exists.
    return MoveToItem(bNext, false);
}

void CMFCPropertyGridCtrl::ListScrolled()
{
    // Scrolling shifts every row rectangle, so the editor must be placed again to follow its row.
    LayoutRows();
    PlaceEditor();
    viewport()->update();
}

void CMFCPropertyGridCtrl::ListResized()
{
    UpdateScrollRange();
    LayoutRows();
    PlaceEditor();
    // The header repaints so its column split tracks the new width.
    m_pHeader->update();
}

void CMFCPropertyGridCtrl::MoveSelection(int nRowDelta)
{
    EnsureLayout();
    if (m_rows.empty())
        return;
    int index = RowIndexOf(m_pSel);
    // With no selection, a downward move picks the first row and any other delta picks the last.
    // Otherwise the move is clamped: for example, 5 rows, index 3 and delta +9 give index 4.
    if (index < 0)
        index = nRowDelta > 0 ? 0 : static_cast<int>(m_rows.size()) - 1;
    else
        index = std::clamp(index + nRowDelta, 0, static_cast<int>(m_rows.size()) - 1);
    SetCurSel(m_rows[static_cast<size_t>(index)].pProp);
}

bool CMFCPropertyGridCtrl::MoveToItem(bool bNext, bool bEdit)
{
    EnsureLayout();
    const int count = static_cast<int>(m_rows.size());
    int index = RowIndexOf(m_pSel);
    if (index < 0)
        index = bNext ? -1 : count;
    for (int i = index + (bNext ? 1 : -1); i >= 0 && i < count; i += bNext ? 1 : -1) {
        CMFCPropertyGridProperty* p = m_rows[static_cast<size_t>(i)].pProp;
        if (p->IsGroup())
            continue;
        SetCurSel(p);
        if (bEdit && p->IsEnabled())
            EditItem(p);
        return true;
    }
    return false;
}

void CMFCPropertyGridCtrl::OpenButton(CMFCPropertyGridProperty* pProp)
{
    // F4 and Alt+Down: the selected item's button, as a click on it (an option list opens).
    if (!pProp || pProp->IsGroup() || !pProp->IsEnabled() || !pProp->HasButton())
        return;
    EnsureLayout();
    // The button is clicked at its centre, as if by the mouse.
    pProp->OnClickButton(ButtonRect(pProp).center());
}

void CMFCPropertyGridCtrl::ToggleExpand(CMFCPropertyGridProperty* pProp)
{
    // Items without sub-items are left as they are.
    if (pProp && !pProp->m_lstSubItems.empty())
        pProp->Expand(!pProp->IsExpanded());
}

void CMFCPropertyGridCtrl::DropEditor()
{
    QWidget* pEditor = m_pEditor.data();
    CMFCPropertyGridProperty* pProp = m_pEditProp;
    // The members are cleared first, so calls made while the editor closes see no open edit.
    m_pEditor = nullptr;
    m_pEditProp = nullptr;
    if (!pEditor)
        return;
    // Filters on the editor and on all its children are removed, and its signals are disconnected,
    // so late events and signals no longer reach the grid.
    pEditor->removeEventFilter(this);
    for (QWidget* child : pEditor->findChildren<QWidget*>())
        child->removeEventFilter(this);
    pEditor->disconnect(this);
    // Focus back to the list first: hiding a focused editor would step the focus chain, and
    // that is the list's Tab move.
    const bool bHadFocus = pEditor->hasFocus() || pEditor->isAncestorOf(QApplication::focusWidget());
    m_bDropping = true;
    // The list takes the focus only when the editor held it, and not while the grid is being
    // destroyed.
    if (bHadFocus && !m_bDestroying)
        m_pList->setFocus(Qt::OtherFocusReason);
    pEditor->hide();
    m_bDropping = false;
    // Deletion is deferred to the event loop, so the editor stays valid for any of its handlers
    // still running.
    pEditor->deleteLater();
    if (pProp && !m_bDestroying)
        viewport()->update();
}

void CMFCPropertyGridCtrl::EmitPendingChanges()
{
    std::vector<CMFCPropertyGridProperty*> pending;
    // Swapping first means changes queued by the handlers go into a fresh list and do not disturb
    // this loop.
    pending.swap(m_lstPendingChanges);
    for (CMFCPropertyGridProperty* p : pending)
        if (IsOwnedItem(p))  // an earlier handler may have removed it
            OnPropertyChanged(p);
}

bool CMFCPropertyGridCtrl::IsOwnedItem(const CMFCPropertyGridProperty* pProp) const
{
    if (!pProp)
        return false;
    // Every item, top level and nested, is visited depth-first; the cost grows with the total
    // number of items.
    std::vector<CMFCPropertyGridProperty*> stack(m_lstProps.begin(), m_lstProps.end());
    while (!stack.empty()) {
        CMFCPropertyGridProperty* p = stack.back();
        stack.pop_back();
        if (p == pProp)
            return true;
        stack.insert(stack.end(), p->m_lstSubItems.begin(), p->m_lstSubItems.end());
    }
    return false;
}
