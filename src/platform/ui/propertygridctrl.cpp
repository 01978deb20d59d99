/*
 * A widget that stacks a column header, the scrolling item list and a description area. It owns
 * the top-level items and turns the visible tree into a flat list of rows. Layout is lazy: any
 * change sets m_bLayoutDirty, EnsureLayout rebuilds m_rows depth-first, and LayoutRows gives each
 * shown item a rectangle offset by the scroll position. Editing runs EditItem, then the item's
 * OnEdit, then AttachInPlaceEditor, which makes the grid an event filter on the editor. Keys and
 * focus loss end the edit through EndEditItem, which commits with OnUpdateValue and then emits the
 * queued changes. Items call OnItemChanged and OnItemRemoved so the selection, the editor and the
 * pending changes never refer to rows or items that are gone.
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

// ---- CMFCPropertyGridCtrl ----------------------------------------------------------------------

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pHeader = new CPropertyGridHeader(this);
    // The header keeps its own copy of the column captions, and EnableHeaderCtrl updates both
    // copies.
    m_pHeader->m_strLeft = m_strHeaderLeft;
    m_pHeader->m_strRight = m_strHeaderRight;
    m_pList = new CPropertyGridList(this);
    m_pDescr = new CPropertyGridDescription(this);
    layout->addWidget(m_pHeader);
    layout->addWidget(m_pList, 1);
    layout->addWidget(m_pDescr);
    m_pDescr->setVisible(m_bDescriptionArea);
    setFocusProxy(m_pList);
    setFocusPolicy(Qt::StrongFocus);
    // Runs after m_pDescr exists, because it also fixes the description area's height.
    RecalcRowHeight();
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl()
{
    if (m_pEditor) {
        // The filters come off before deletion so events raised while the editor dies, such as
        // focus-out, do not reach eventFilter and try to end the edit.
        m_pEditor->removeEventFilter(this);
        for (QWidget* child : m_pEditor->findChildren<QWidget*>())
            child->removeEventFilter(this);
        delete m_pEditor.data();
    }
    // Makes OnItemChanged and OnItemRemoved return at once for anything the deletions below
    // trigger.
    m_bDestroying = true;
    std::vector<CMFCPropertyGridProperty*> props;
    // The member list is emptied before any item is deleted, so code reached during a deletion
    // never walks a partly freed list.
    props.swap(m_lstProps);
    for (CMFCPropertyGridProperty* pProp : props) {
        pProp->m_pParent = nullptr;
        delete pProp;
    }
}

int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* pProp, bool bRedraw, bool bAdjustLayout)
{
    // Null items, sub-items and items already in a grid are refused with -1. The result is the
    // top-level position, for example 2 for the third item added.
    if (!pProp || pProp->m_pParent || pProp->m_pWndList)
        return -1;
    m_lstProps.push_back(pProp);
    pProp->SetOwnerList(this);
    // Rows are rebuilt lazily unless bAdjustLayout asks for it now.
    m_bLayoutDirty = true;
    if (bAdjustLayout)
        AdjustLayout();
    if (bRedraw)
        viewport()->update();
    return GetPropertyCount() - 1;
}

bool CMFCPropertyGridCtrl::DeleteProperty(CMFCPropertyGridProperty*& pProp, bool bRedraw, bool bAdjustLayout)
{
    if (!pProp || !IsOwnedItem(pProp))
        return false;
    // Sub-items are removed by their parent. For a top-level item the caller's pointer, passed by
    // reference, is cleared after the delete.
    if (CMFCPropertyGridProperty* pParent = pProp->m_pParent) {
        if (!pParent->RemoveSubItem(pProp, true))
            return false;
    } else {
        delete pProp;
        pProp = nullptr;
    }
    m_bLayoutDirty = true;
    if (bAdjustLayout)
        AdjustLayout();
    if (bRedraw)
        viewport()->update();
    return true;
}

void CMFCPropertyGridCtrl::RemoveAll()
{
    // The editor, selection and queued changes are cleared before any item is freed so none of
    // them points into deleted items.
    DropEditor();
    m_pSel = nullptr;
    m_lstPendingChanges.clear();
    std::vector<CMFCPropertyGridProperty*> props;
    props.swap(m_lstProps);
    for (CMFCPropertyGridProperty* pProp : props) {
        pProp->m_pParent = nullptr;
        pProp->m_pWndList = nullptr;  // already out of the list
        pProp->SetOwnerList(nullptr);
        delete pProp;
    }
    m_bLayoutDirty = true;
    // Relays out unconditionally, so the scroll range and the empty view are current even without
    // a redraw request.
    AdjustLayout();
    m_pDescr->update();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetPropertyCount())
        return nullptr;
    return m_lstProps[static_cast<size_t>(nIndex)];
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByData(quintptr dwData, bool bSearchSubItems) const
{
    // Seeded in reverse so popping visits items in list order, as a pre-order walk. Items A (with
    // sub-item A1) and B are checked as A, A1, B, and on duplicate data the earliest match wins.
    std::vector<CMFCPropertyGridProperty*> stack(m_lstProps.rbegin(), m_lstProps.rend());
    while (!stack.empty()) {
        CMFCPropertyGridProperty* p = stack.back();
        stack.pop_back();
        if (p->m_dwData == dwData)
            return p;
        if (bSearchSubItems)
            stack.insert(stack.end(), p->m_lstSubItems.rbegin(), p->m_lstSubItems.rend());
    }
    return nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::HitTest(const QPoint& pt) const
{
    // Only rows shown by LayoutRows have rectangles. Hidden or collapsed items keep a null QRect,
    // which contains no point.
    EnsureLayout();
    for (const Row& row : m_rows)
        if (row.pProp->m_Rect.contains(pt))
            return row.pProp;
    return nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* pProp, bool bRedraw)
{
    // Foreign items are ignored, while null is allowed and clears the selection.
    if (pProp && !IsOwnedItem(pProp))
        return;
    Select(pProp, true);
    if (bRedraw)
        viewport()->update();
}

void CMFCPropertyGridCtrl::Select(CMFCPropertyGridProperty* pProp, bool bScroll)
{
    if (pProp != m_pSel) {
        // Leaving the edited item tries a commit first. If the value is rejected, the edit is
        // discarded so the selection can still move.
        if (m_pEditor && m_pEditProp != pProp && !EndEditItem(true))
            EndEditItem(false);
        m_pSel = pProp;
        viewport()->update();
        m_pDescr->update();
    }
    // Scrolls even when the item was already selected.
    if (pProp && bScroll)
        EnsureVisible(pProp);
}

void CMFCPropertyGridCtrl::EnsureVisible(CMFCPropertyGridProperty* pProp, bool bExpandParents)
{
    if (!pProp || !IsOwnedItem(pProp))
        return;
    if (bExpandParents)
        for (CMFCPropertyGridProperty* p = pProp->m_pParent; p; p = p->m_pParent)
            p->Expand(true);
    EnsureLayout();
    const int index = RowIndexOf(pProp);
    if (index < 0)
        return;
    QScrollBar* bar = m_pList->verticalScrollBar();
    // With 20-pixel rows, index 10 has top 200. In a 150-pixel viewport at scroll 0 the row ends
    // past 150, so the scroll goes to 70 and the row sits at the bottom. A row above the view is
    // aligned to the top.
    const int top = index * m_nRowHeight;
    const int height = m_pList->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + m_nRowHeight > bar->value() + height)
        bar->setValue(top + m_nRowHeight - height);
}

void CMFCPropertyGridCtrl::ExpandAll(bool bExpand)
{
    std::vector<CMFCPropertyGridProperty*> stack(m_lstProps.begin(), m_lstProps.end());
    while (!stack.empty()) {
        CMFCPropertyGridProperty* p = stack.back();
        stack.pop_back();
        // Flags are set directly at every depth, and one OnItemChanged call relays out once for
        // the whole tree.
        p->m_bExpanded = bExpand;
        stack.insert(stack.end(), p->m_lstSubItems.begin(), p->m_lstSubItems.end());
    }
    m_bLayoutDirty = true;
    OnItemChanged(nullptr, true);
}

bool CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* pProp, const QPoint* lptClick)
{
    // Groups and disabled items never get an editor.
    if (!pProp || !IsOwnedItem(pProp) || pProp->IsGroup() || !pProp->IsEnabled())
        return false;
    if (m_pEditor) {
        if (m_pEditProp == pProp)
            return true;
        // The other item's edit must commit first, and a rejected value keeps that editor open and
        // refuses the new one.
        if (!EndEditItem(true))
            return false;
        if (!IsOwnedItem(pProp))  // the change handler may have removed it
            return false;
    }
    EnsureLayout();
    // The item needs a row, so it must be visible with all its ancestors expanded, before its
    // editor can be placed.
    if (RowIndexOf(pProp) < 0)
        return false;
    SetCurSel(pProp);
    return pProp->OnEdit(lptClick);
}

bool CMFCPropertyGridCtrl::EndEditItem(bool bUpdateData)
{
    if (!m_pEditor) {
        m_pEditProp = nullptr;
        return true;
    }
    // A call made while OnUpdateValue is still running returns false instead of committing a
    // second time.
    if (m_bCommitting)
        return false;
    if (bUpdateData) {
        m_bCommitting = true;
        const bool ok = m_pEditProp->OnUpdateValue();
        m_bCommitting = false;
        if (!ok) {
            // On a rejected value the changes queued during the attempt are dropped and the editor
            // stays open for correction.
            m_lstPendingChanges.clear();
            QApplication::beep();
            return false;
        }
    }
    // The editor is gone before PropertyChanged handlers run, so they may restructure the grid
    // freely.
    DropEditor();
    EmitPendingChanges();
    return true;
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(bool bEnable, const QString& strLeftColumn, const QString& strRightColumn)
{
    m_bHeaderCtrl = bEnable;
    m_strHeaderLeft = strLeftColumn;
    m_strHeaderRight = strRightColumn;
    m_pHeader->m_strLeft = strLeftColumn;
    m_pHeader->m_strRight = strRightColumn;
    m_pHeader->setVisible(bEnable);
    m_pHeader->update();
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(bool bEnable)
{
    m_bDescriptionArea = bEnable;
    m_pDescr->setVisible(bEnable);
}

void CMFCPropertyGridCtrl::SetDescriptionRows(int nDescRows)
{
    // At least one line of description text is kept.
    m_nDescRows = std::max(1, nDescRows);
    RecalcRowHeight();
}

void CMFCPropertyGridCtrl::MarkModifiedProperties(bool bMark, bool bRedraw)
{
    m_bMarkModified = bMark;
    if (bRedraw)
        viewport()->update();
}

void CMFCPropertyGridCtrl::SetBoolLabels(const QString& strTrue, const QString& strFalse)
{
    m_strTrue = strTrue;
    m_strFalse = strFalse;
    viewport()->update();
}

void CMFCPropertyGridCtrl::SetLeftColumnWidth(int cx)
{
    // Negative values become 0, which GetLeftColumnWidth then raises to its lower bound. The
    // half-width default applies only while no width has been set.
    m_nLeftColumnWidth = std::max(0, cx);
    // The editor lives in the value column, so it follows the divider.
    PlaceEditor();
    viewport()->update();
    m_pHeader->update();
}

int CMFCPropertyGridCtrl::GetLeftColumnWidth() const
{
    const int width = m_pList->viewport()->width();
    // With a 300-pixel viewport and 20-pixel rows the bounds are 40 and 260, so the default is 150
    // and 280 becomes 260. A 60-pixel viewport has hi at or below lo and gets 30.
    const int cx = m_nLeftColumnWidth < 0 ? width / 2 : m_nLeftColumnWidth;
    const int lo = 2 * m_nRowHeight;
    const int hi = width - 2 * m_nRowHeight;
    if (hi <= lo)
        return width / 2;
    return std::clamp(cx, lo, hi);
}

QWidget* CMFCPropertyGridCtrl::viewport() const
{
    return m_pList->viewport();
}

QWidget* CMFCPropertyGridCtrl::GetDescriptionArea() const
{
    return m_pDescr;
}

void CMFCPropertyGridCtrl::AdjustLayout()
{
    m_bLayoutDirty = true;
    // Rows are rebuilt, then the scroll range and rectangles are fitted to the current viewport
    // size, and the editor is moved to its row's new value cell.
    EnsureLayout();
    UpdateScrollRange();
    LayoutRows();
    PlaceEditor();
    viewport()->update();
}

void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty* pProp)
{
    emit PropertyChanged(pProp);
}

void CMFCPropertyGridCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The list and the description area follow the grid's font, and the row height is recomputed
    // from the new metrics.
    if (event->type() == QEvent::FontChange) {
        m_pList->setFont(font());
        m_pDescr->setFont(font());
        RecalcRowHeight();
        AdjustLayout();
    }
}

void CMFCPropertyGridCtrl::keyPressEvent(QKeyEvent* event)
{
    if (!ListKeyPress(event))
        QWidget::keyPressEvent(event);
}

bool CMFCPropertyGridCtrl::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* pEditor = m_pEditor.data();
    // Only the editor and widgets inside it are handled here; every other object passes straight
    // to the base class.
    if (!pEditor || (watched != pEditor && !pEditor->isAncestorOf(qobject_cast<QWidget*>(watched))))
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Spin boxes keep Up and Down for stepping their value.
        const bool bSpin = qobject_cast<QAbstractSpinBox*>(pEditor) != nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key is consumed even when the commit is rejected, which leaves the editor open.
            EndEditItem(true);
            return true;
        case Qt::Key_Escape:
            EndEditItem(false);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Moves only after a successful commit. Tab without Shift goes forward, while
            // Shift+Tab and Backtab go back.
            if (EndEditItem(true))
                MoveToItem(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier), true);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (bSpin || (key->modifiers() & Qt::AltModifier))
                break;  // the spin box steps; Alt+Down opens a list
            if (EndEditItem(true))
                MoveSelection(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::Wheel) {
        if (qobject_cast<QComboBox*>(pEditor))
            return true;  // no value changes by scrolling past
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to a popup or to another window keeps the edit open, and so does focus lost
        // during a commit, for example to a message box.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_bCommitting)
            return false;
        // Focus moving into the editor's own popup (a combo's open list is a window of its
        // own, parented to the combo) stays in the edit.
        for (QWidget* pFocus = QApplication::focusWidget(); pFocus; pFocus = pFocus->parentWidget())
            if (pFocus == pEditor)
                return false;
        // Focus moving elsewhere commits, and if the value is rejected the edit is dropped so no
        // editor stays open without focus. Returning false lets the editor see the event too.
        if (!EndEditItem(true))
            EndEditItem(false);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Called by the items ------------------------------------------------------------------------

void CMFCPropertyGridCtrl::OnItemChanged(CMFCPropertyGridProperty*, bool bStructure)
{
    // Nothing is updated while the grid is being destroyed.
    if (m_bDestroying)
        return;
    if (bStructure) {
        m_bLayoutDirty = true;
        EnsureLayout();
        // An edited or selected item that lost its row gives way.
        if (m_pEditor && RowIndexOf(m_pEditProp) < 0)
            DropEditor();
        if (m_pSel && RowIndexOf(m_pSel) < 0) {
            // The selection climbs to the nearest ancestor that still has a row, or becomes null.
            // Selecting A1 under A and then collapsing A selects A.
            CMFCPropertyGridProperty* p = m_pSel->m_pParent;
            while (p && RowIndexOf(p) < 0)
                p = p->m_pParent;
            m_pSel = p;
        }
        UpdateScrollRange();
        LayoutRows();
        PlaceEditor();
    }
    viewport()->update();
    m_pDescr->update();
}

void CMFCPropertyGridCtrl::OnItemRemoved(CMFCPropertyGridProperty* pProp)
{
    if (m_bDestroying)
        return;
    // pProp and everything under it leave the grid.
    auto inSubtree = [pProp](const CMFCPropertyGridProperty* p) {
        return p && (p == pProp || p->IsSubItemOf(pProp));
    };
    if (inSubtree(m_pEditProp))
        DropEditor();
    if (inSubtree(m_pSel))
        m_pSel = nullptr;
    // Queued changes for removed items are erased so they are never emitted for deleted items.
    m_lstPendingChanges.erase(std::remove_if(m_lstPendingChanges.begin(), m_lstPendingChanges.end(), inSubtree),
                              m_lstPendingChanges.end());
    m_bLayoutDirty = true;
    viewport()->update();
    m_pDescr->update();
}

void CMFCPropertyGridCtrl::AttachInPlaceEditor(CMFCPropertyGridProperty* pProp, QWidget* pEditor)
{
    // Only one editor exists at a time, and an earlier one is dropped without a commit.
    if (m_pEditor)
        DropEditor();
    m_pEditor = pEditor;
    m_pEditProp = pProp;
    pEditor->installEventFilter(this);
    // Children get the filter too, for example the line edit inside a spin box or combo, because
    // key events go to the focused child.
    for (QWidget* child : pEditor->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(pEditor)) {
        // Picking a combo entry commits at once. The guard keeps a connection left from a replaced
        // combo from acting on another editor.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            if (m_pEditor == combo)
                EndEditItem(true);
        });
    }
    PlaceEditor();
    pEditor->show();
    pEditor->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(pEditor))
        edit->selectAll();
    viewport()->update();
}

// ---- Layout -------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::RecalcRowHeight()
{
    const QFontMetrics fm(font());
    // The row is the font height plus 6, at least 18 pixels: height 13 gives 19, and height 10
    // gives 18.
    m_nRowHeight = std::max(fm.height() + 6, 18);
    if (m_pHeader)
        m_pHeader->setFixedHeight(m_nRowHeight + 2);
    QFont bold = font();
    bold.setBold(true);
    // One bold line for the item name, 2 pixels of space, the text lines, and 8 pixels of padding.
    // Bold height 15, line spacing 14 and 3 rows give 67 pixels.
    const int descHeight = QFontMetrics(bold).height() + 2 + m_nDescRows * fm.lineSpacing() + 8;
    m_pDescr->setFixedHeight(descHeight);
}

void CMFCPropertyGridCtrl::EnsureLayout() const
{
    if (m_bLayoutDirty) {
        // The members are mutable, so this const method can rebuild them.
        m_bLayoutDirty = false;
        m_rows.clear();
        // Depth-first over the shown items; children only under expanded parents.
        struct Walker {
            std::vector<Row>& rows;
            void Walk(CMFCPropertyGridProperty* p, int depth)
            {
                // A hidden item still gets its depth, but neither it nor its subtree gets a row.
                p->m_nDepth = depth;
                if (!p->m_bVisible)
                    return;
                rows.push_back({p, depth});
                if (p->m_bExpanded)
                    for (CMFCPropertyGridProperty* pSub : p->m_lstSubItems)
                        Walk(pSub, depth + 1);
            }
        } walker{m_rows};
        for (CMFCPropertyGridProperty* p : m_lstProps)
            walker.Walk(p, 0);
        UpdateScrollRange();
    }
    // Runs on every call, so rectangles follow the current scroll position and width even when the
    // rows are unchanged.
    LayoutRows();
}

void CMFCPropertyGridCtrl::LayoutRows() const
{
    // Every item loses its rectangle; the shown rows get theirs.
    std::vector<CMFCPropertyGridProperty*> stack(m_lstProps.begin(), m_lstProps.end());
    while (!stack.empty()) {
        CMFCPropertyGridProperty* p = stack.back();
        stack.pop_back();
        p->m_Rect = QRect();
        stack.insert(stack.end(), p->m_lstSubItems.begin(), p->m_lstSubItems.end());
    }
    const int width = m_pList->viewport()->width();
    const int offset = m_pList->verticalScrollBar()->value();
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].pProp->m_Rect = QRect(0, static_cast<int>(i) * m_nRowHeight - offset, width, m_nRowHeight);
}

void CMFCPropertyGridCtrl::UpdateScrollRange() const
{
    QScrollBar* bar = m_pList->verticalScrollBar();
    const int content = static_cast<int>(m_rows.size()) * m_nRowHeight;
    const int height = m_pList->viewport()->height();
    // Twelve 20-pixel rows make 240 pixels, so a 150-pixel viewport can scroll up to 90.
    bar->setRange(0, std::max(0, content - height));
    bar->setPageStep(std::max(1, height));
    bar->setSingleStep(m_nRowHeight);
}

void CMFCPropertyGridCtrl::PlaceEditor()
{
    if (!m_pEditor || !m_pEditProp)
        return;
    EnsureLayout();
    QRect rect = ValueRect(m_pEditProp);
    // List editors, for a bool or option list, cover the whole value cell including the button.
    // Other editors stop one pixel left of the button.
    const bool bList = m_pEditProp->IsBoolValue() || !m_pEditProp->m_lstOptions.isEmpty();
    if (m_pEditProp->HasButton() && !bList)
        rect.setRight(ButtonRect(m_pEditProp).left() - 1);
    m_pEditor->setGeometry(rect);
}

int CMFCPropertyGridCtrl::RowIndexOf(const CMFCPropertyGridProperty* pProp) const
{
    if (!pProp)
        return -1;
    EnsureLayout();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].pProp == pProp)
            return static_cast<int>(i);
    return -1;
}

int CMFCPropertyGridCtrl::Indent(const CMFCPropertyGridProperty* pProp) const
{
    // Top-level rows and the items of a group share one gutter; deeper levels step in.
    return std::max(1, pProp->m_nDepth) * m_nRowHeight;
}

int CMFCPropertyGridCtrl::ExpanderLeft(const CMFCPropertyGridProperty* pProp) const
{
    // The expander cell is the square, one row height wide, just left of the indent.
    return Indent(pProp) - m_nRowHeight;
}

QRect CMFCPropertyGridCtrl::NameRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect r = pProp->m_Rect;
    if (r.isEmpty())
        return {};
    const int left = Indent(pProp);
    if (pProp->IsGroup())
        return QRect(left, r.top(), std::max(0, r.width() - left), r.height() - 1);
    return QRect(left, r.top(), std::max(0, GetLeftColumnWidth() - left), r.height() - 1);
}

QRect CMFCPropertyGridCtrl::ValueRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect r = pProp->m_Rect;
    if (r.isEmpty() || pProp->IsGroup())
        return {};
    const int divider = GetLeftColumnWidth();
    // The value cell starts one pixel right of the divider and is one pixel shorter than the row.
    return QRect(divider + 1, r.top(), std::max(0, r.width() - divider - 1), r.height() - 1);
}

QRect CMFCPropertyGridCtrl::ButtonRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect value = ValueRect(pProp);
    if (value.isEmpty() || !pProp->HasButton())
        return {};
    // The button is two pixels wider than it is tall, capped by the cell's width. A 100 by 19
    // value cell gets a 21-pixel button at its right edge.
    const int side = std::min(value.width(), value.height() + 2);
    return QRect(value.right() - side + 1, value.top(), side, value.height());
}

QRect CMFCPropertyGridCtrl::ExpanderRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect r = pProp->m_Rect;
    if (r.isEmpty() || pProp->m_lstSubItems.empty())
        return {};
    // The "| 1" forces an odd side so the box has a centre pixel. With rows of at least 18 pixels
    // the side comes to 9, centred in the expander cell.
    const int side = std::min(9, m_nRowHeight - 4) | 1;
    const int cellLeft = ExpanderLeft(pProp);
    return QRect(cellLeft + (m_nRowHeight - side) / 2, r.top() + (r.height() - side) / 2, side, side);
}

CMFCPropertyGridCtrl::Zone CMFCPropertyGridCtrl::ZoneAt(const CMFCPropertyGridProperty* pProp, const QPoint& pt) const
{
    EnsureLayout();
    // The order of tests decides overlaps: the expander wins over a group name, the divider band
    // wins over name and value, and the button wins over the value.
    if (!pProp || !pProp->m_Rect.contains(pt))
        return Zone::None;
    const int cellLeft = ExpanderLeft(pProp);
    // The expander zone is the whole row-height cell, wider than the drawn box.
    if (!pProp->m_lstSubItems.empty() && pt.x() >= cellLeft && pt.x() < cellLeft + m_nRowHeight)
        return Zone::Expander;
    if (pProp->IsGroup())
        return Zone::Name;
    const int divider = GetLeftColumnWidth();
    // The divider is grabbed within a 5-pixel band; with the divider at 150, x from 148 to 152
    // hits it.
    if (std::abs(pt.x() - divider) <= 2)
        return Zone::Divider;
    if (pt.x() < divider)
        return Zone::Name;
    if (ButtonRect(pProp).contains(pt))
        return Zone::Button;
    return Zone::Value;
}
