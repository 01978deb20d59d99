/*
 * A property grid: a tree of name/value items shown as rows in two columns, with column captions
 * above and a description of the selection below. Properties own their sub-items and point back to
 * the grid; the grid owns the top-level items, flattens the shown, expanded tree into m_rows on
 * demand in EnsureLayout (guarded by m_bLayoutDirty) and gives each row a rectangle that drawing,
 * hit testing and editor placement read. Editing puts one in-place widget at a time over a value
 * cell; the grid filters its keys and focus, commits its text through the item's TextToVar and
 * queues change signals during the commit so they go out only after the editor is gone. Items
 * report each change through OnItemChanged or OnItemRemoved, which keep the selection, the editor
 * and queued changes on items that are still shown.
 */
#include "platform/ui/propertygrid.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

// ---- Private widgets of the grid ---------------------------------------------------------------

// The scrolling list of rows. Drawing and input are the grid's; this only routes them.
class CPropertyGridList : public QAbstractScrollArea {
public:
    // No horizontal scrolling, as every row is the viewport's width; mouse tracking lets moves
    // without a button reach ListMouseMove for the divider cursor.
    explicit CPropertyGridList(CMFCPropertyGridCtrl* grid)
        : QAbstractScrollArea(grid), m_grid(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
    }

protected:
    // A scroll area paints on its viewport; the grid draws the rows there.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        m_grid->PaintList(painter, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override { m_grid->ListMousePress(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_grid->ListMouseMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_grid->ListMouseRelease(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { m_grid->ListMouseDoubleClick(event); }
    // Keys the grid does not handle go on to the scroll area's own handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_grid->ListKeyPress(event))
            QAbstractScrollArea::keyPressEvent(event);
    }
    // Tab and Backtab move between items first; focus leaves the grid only when there is no next
    // item.
    bool focusNextPrevChild(bool next) override
    {
        return m_grid->ListFocusNextPrev(next) || QAbstractScrollArea::focusNextPrevChild(next);
    }
    // Repainted on focus changes, because the selection takes the highlight colours only while the
    // list or its editor has focus.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }
    // The base class is not called, so no pixels are scrolled: the grid lays the rows out again
    // from the scroll bar's value and repaints.
    void scrollContentsBy(int, int) override { m_grid->ListScrolled(); }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        m_grid->ListResized();
    }

private:
    CMFCPropertyGridCtrl* m_grid;
};

// The column captions over the list.
class CPropertyGridHeader : public QWidget {
public:
    explicit CPropertyGridHeader(CMFCPropertyGridCtrl* grid) : QWidget(grid), m_grid(grid) {}

    // Column captions, filled in by the grid's constructor and EnableHeaderCtrl.
    QString m_strLeft;
    QString m_strRight;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The sections split at the rows' divider, so dragging the divider moves the header's
        // boundary too.
        const int divider = m_grid->GetLeftColumnWidth();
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
        // With nothing selected only the background and frame are drawn.
        CMFCPropertyGridProperty* pSel = m_grid->GetCurSel();
        if (!pSel)
            return;
        const QRect area = rect().adjusted(5, 3, -5, -3);
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fmBold(bold);
        painter.setPen(pal.color(QPalette::WindowText));
        painter.setFont(bold);
        const QRect nameRect(area.left(), area.top(), area.width(), fmBold.height());
        // The name is bold on one line and elided; the description wraps in the rest of the area,
        // 2 pixels under it.
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fmBold.elidedText(pSel->GetName(), Qt::ElideRight, area.width()));
        painter.setFont(font());
        const QRect textRect = area.adjusted(0, fmBold.height() + 2, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pSel->GetDescription());
    }

private:
    CMFCPropertyGridCtrl* m_grid;
};

namespace {

// The integer meta types that ParseInteger reads; any other type, Char included, returns false.
bool IsIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Whole-text integer parse with the limits of the value's own type.
bool ParseInteger(const QString& strText, int typeId, QVariant& varResult)
{
    // Surrounding spaces are allowed, but any other extra character makes the parse fail, so
    // "12abc" is refused.
    const QString text = strText.trimmed();
    bool ok = false;
    // Unsigned types parse as qulonglong and are checked against their own maximum: 70000 is
    // refused for UShort, whose maximum is 65535.
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong || typeId == QMetaType::UInt
        || typeId == QMetaType::UShort) {
        const qulonglong n = text.toULongLong(&ok);
        if (!ok)
            return false;
        qulonglong limit = std::numeric_limits<qulonglong>::max();
        if (typeId == QMetaType::UInt)
            limit = std::numeric_limits<uint>::max();
        else if (typeId == QMetaType::UShort)
            limit = std::numeric_limits<ushort>::max();
        else if (typeId == QMetaType::ULong)
            limit = std::numeric_limits<ulong>::max();
        if (n > limit)
            return false;
        // Held as qulonglong until the final convert gives it the property's own type.
        varResult = QVariant(n);
    } else {
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return false;
        qlonglong lo = std::numeric_limits<qlonglong>::min();
        qlonglong hi = std::numeric_limits<qlonglong>::max();
        if (typeId == QMetaType::Int) {
            lo = std::numeric_limits<int>::min();
            hi = std::numeric_limits<int>::max();
        } else if (typeId == QMetaType::Short) {
            lo = std::numeric_limits<short>::min();
            hi = std::numeric_limits<short>::max();
        } else if (typeId == QMetaType::Long) {
            lo = std::numeric_limits<long>::min();
            hi = std::numeric_limits<long>::max();
        }
        // For Short, 40000 parses but lies above 32767 and is refused.
        if (n < lo || n > hi)
            return false;
        varResult = QVariant(n);
    }
    // Converts to the exact meta type, so the result compares equal to a stored value of that
    // type; the range checks above keep it from truncating.
    return varResult.convert(QMetaType(typeId));
}

// The grid's style, or the application's for an item not in a grid.
QStyle* StyleOf(const CMFCPropertyGridCtrl* grid)
{
    return grid ? grid->style() : QApplication::style();
}

} // namespace

// ---- CMFCPropertyGridProperty ------------------------------------------------------------------

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const QString& strGroupName)
    : m_strName(strGroupName), m_bGroup(true)
{
}

// A value item; m_varValueOrig starts equal to the value, and SetOriginalValue or
// ResetOriginalValue move it later.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(const QString& strName, const QVariant& varValue,
                                                   const QString& strDescr, quintptr dwData)
    : m_strName(strName), m_varValue(varValue), m_varValueOrig(varValue), m_strDescr(strDescr),
      m_dwData(dwData)
{
}

CMFCPropertyGridProperty::~CMFCPropertyGridProperty()
{
    // Leave the parent's or the grid's list first, so nothing points here any more.
    if (m_pParent) {
        auto& siblings = m_pParent->m_lstSubItems;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else if (m_pWndList) {
        auto& top = m_pWndList->m_lstProps;
        top.erase(std::remove(top.begin(), top.end(), this), top.end());
    }
    // OnItemRemoved runs while the sub-items still point here as their parent, so its subtree test
    // finds them and clears the selection, editor and queued changes for the whole branch.
    if (m_pWndList)
        m_pWndList->OnItemRemoved(this);
    // The sub-items are moved out and lose their parent first, so each destructor below leaves
    // this list alone and deletes only its own branch.
    std::vector<CMFCPropertyGridProperty*> subItems;
    subItems.swap(m_lstSubItems);
    for (CMFCPropertyGridProperty* pSub : subItems) {
        pSub->m_pParent = nullptr;
        delete pSub;
    }
}

bool CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* pProp)
{
    // Refuses null, itself, an item already under a parent or in a grid, and an ancestor of this
    // item, which would make a cycle.
    if (!pProp || pProp == this || pProp->m_pParent || pProp->m_pWndList || IsSubItemOf(pProp))
        return false;
    m_lstSubItems.push_back(pProp);
    pProp->m_pParent = this;
    // The new branch takes this item's grid, which may be none; the layout is redone because a new
    // row may appear.
    pProp->SetOwnerList(m_pWndList);
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, true);
    return true;
}

bool CMFCPropertyGridProperty::RemoveSubItem(CMFCPropertyGridProperty*& pProp, bool bDelete)
{
    auto it = std::find(m_lstSubItems.begin(), m_lstSubItems.end(), pProp);
    // Only direct children are removed; a deeper descendant returns false.
    if (!pProp || it == m_lstSubItems.end())
        return false;
    m_lstSubItems.erase(it);
    pProp->m_pParent = nullptr;
    CMFCPropertyGridCtrl* pWndList = m_pWndList;
    if (bDelete) {
        delete pProp;  // tells the grid on its way out
        pProp = nullptr;
    } else {
        // Kept alive: the grid is told it leaves while the branch still knows the grid, then the
        // branch forgets it and the caller owns it.
        if (pWndList)
            pWndList->OnItemRemoved(pProp);
        pProp->SetOwnerList(nullptr);
    }
    if (pWndList)
        pWndList->OnItemChanged(this, true);
    return true;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetSubItemsCount())
        return nullptr;
    return m_lstSubItems[static_cast<size_t>(nIndex)];
}

void CMFCPropertyGridProperty::SetName(const QString& strName, bool bRedraw)
{
    m_strName = strName;
    // With bRedraw false the grid is not told; the new name shows at the next repaint.
    if (bRedraw && m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

void CMFCPropertyGridProperty::SetValue(const QVariant& varValue)
{
    // Groups carry no value, so the call does nothing for them.
    if (m_bGroup)
        return;
    QVariant value = varValue;
    const QMetaType type = m_varValue.metaType();
    // A value of another type is converted to the current one when it can be, so setting the int 5
    // on a double item stores 5.0; when conversion fails the value is stored as given and the type
    // changes.
    if (m_varValue.isValid() && value.isValid() && value.metaType() != type) {
        QVariant converted = value;
        if (converted.convert(type))
            value = converted;
    }
    // An open editor would still show the old value, so it is dropped; not while the grid commits,
    // because then the value comes from that editor and EndEditItem removes it afterwards.
    if (m_pWndList && m_pWndList->m_pEditProp == this && !m_pWndList->m_bCommitting)
        m_pWndList->DropEditor();
    m_varValue = value;
    Redraw();
}

void CMFCPropertyGridProperty::SetOriginalValue(const QVariant& varValue)
{
    m_varValueOrig = varValue;
    Redraw();
}

void CMFCPropertyGridProperty::ResetOriginalValue()
{
    m_varValueOrig = m_varValue;
    Redraw();
}

void CMFCPropertyGridProperty::SetDescription(const QString& strDescr)
{
    m_strDescr = strDescr;
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

bool CMFCPropertyGridProperty::AddOption(const QString& strOption, bool bInsertUnique)
{
    // With bInsertUnique a duplicate is refused with false; otherwise duplicates are kept and
    // appear twice in the list.
    if (bInsertUnique && m_lstOptions.contains(strOption))
        return false;
    m_lstOptions.append(strOption);
    return true;
}

void CMFCPropertyGridProperty::RemoveAllOptions()
{
    m_lstOptions.clear();
}

QString CMFCPropertyGridProperty::GetOption(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_lstOptions.size())
        return {};
    return m_lstOptions.at(nIndex);
}

void CMFCPropertyGridProperty::AllowEdit(bool bAllow)
{
    m_bAllowEdit = bAllow;
    // An open editor was built for the old setting (an editable or fixed list, a line edit or
    // none), so it is closed without saving.
    if (m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
}

void CMFCPropertyGridProperty::EnableSpinControl(bool bEnable, int nMin, int nMax)
{
    m_bSpin = bEnable;
    // The bounds are put in order, so (10, 1) gives the range 1 to 10.
    m_nMinValue = std::min(nMin, nMax);
    m_nMaxValue = std::max(nMin, nMax);
}

void CMFCPropertyGridProperty::Enable(bool bEnable)
{
    m_bEnabled = bEnable;
    // Only disabling closes an open editor, without saving its text.
    if (!bEnable && m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

void CMFCPropertyGridProperty::Show(bool bShow, bool bAdjustLayout)
{
    if (m_bVisible == bShow)
        return;
    m_bVisible = bShow;
    // The grid always recomputes its rows: a hidden item must not keep an editor or the selection.
    (void)bAdjustLayout;
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, true);
}

void CMFCPropertyGridProperty::Expand(bool bExpand)
{
    if (m_bExpanded == bExpand)
        return;
    m_bExpanded = bExpand;
    // A structural change: rows appear or vanish, and the grid moves a selection that lost its row
    // up to the nearest shown ancestor.
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, true);
}

bool CMFCPropertyGridProperty::IsSelected() const
{
    return m_pWndList && m_pWndList->m_pSel == this;
}

bool CMFCPropertyGridProperty::IsInPlaceEditing() const
{
    return m_pWndList && m_pWndList->GetEditedProperty() == this;
}

void CMFCPropertyGridProperty::Redraw()
{
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

QString CMFCPropertyGridProperty::FormatProperty() const
{
    if (m_bGroup)
        return {};
    // Booleans use the grid's labels, or True and False outside a grid, so the text matches what
    // the editor lists and TextToVar reads.
    if (IsBoolValue())
        return m_pWndList ? m_pWndList->GetBoolLabel(m_varValue.toBool())
                          : (m_varValue.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    // Twelve significant digits: 0.1 shows as 0.1 rather than a long binary expansion.
    if (m_varValue.typeId() == QMetaType::Double || m_varValue.typeId() == QMetaType::Float)
        return QString::number(m_varValue.toDouble(), 'g', 12);
    if (m_varValue.typeId() == QMetaType::QColor) {
        const QColor color = m_varValue.value<QColor>();
        // An invalid colour shows as empty text, a valid one as #rrggbb.
        return color.isValid() ? color.name() : QString();
    }
    return m_varValue.toString();
}

bool CMFCPropertyGridProperty::TextToVar(const QString& strText, QVariant& varResult) const
{
    if (m_bGroup)
        return false;
    if (IsBoolValue()) {
        const QString strTrue = m_pWndList ? m_pWndList->GetBoolLabel(true) : QStringLiteral("True");
        const QString strFalse = m_pWndList ? m_pWndList->GetBoolLabel(false) : QStringLiteral("False");
        // A boolean must match a label exactly, case included.
        if (strText == strTrue)
            varResult = true;
        else if (strText == strFalse)
            varResult = false;
        else
            return false;
        return true;
    }
    // Without free editing only the listed options are accepted.
    if (!m_bAllowEdit && !m_lstOptions.contains(strText))
        return false;
    const int typeId = m_varValue.typeId();
    if (IsIntegerType(typeId)) {
        QVariant number;
        if (!ParseInteger(strText, typeId, number))
            return false;
        // With a spin control the number must also lie in its range: 11 is refused for 1 to 10.
        if (m_bSpin) {
            const qlonglong n = number.toLongLong();
            if (n < m_nMinValue || n > m_nMaxValue)
                return false;
        }
        varResult = number;
        return true;
    }
    if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        bool ok = false;
        const double d = strText.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        varResult = QVariant(d);
        // Converted back, so a Float property gets a Float and not a Double.
        return varResult.convert(m_varValue.metaType());
    }
    // A string, or a property with no value yet, takes the text as it is; any other type cannot be
    // typed and is refused.
    if (typeId == QMetaType::QString || !m_varValue.isValid()) {
        varResult = strText;
        return true;
    }
    return false;
}

bool CMFCPropertyGridProperty::HasButton() const
{
    // Booleans and option lists have a drop-down button; groups never have one.
    return !m_bGroup && (IsBoolValue() || !m_lstOptions.isEmpty());
}

void CMFCPropertyGridProperty::OnClickButton(const QPoint&)
{
    // The drop-down arrow of an option list opens the list.
    if (!m_pWndList || !(IsBoolValue() || !m_lstOptions.isEmpty()))
        return;
    // Opens the editor first if needed; EditItem can refuse, for a disabled item or one inside a
    // collapsed branch.
    if (!IsInPlaceEditing() && !m_pWndList->EditItem(this))
        return;
    if (auto* combo = qobject_cast<QComboBox*>(GetInPlaceEditor()))
        combo->showPopup();
}

void CMFCPropertyGridProperty::DrawCellText(QPainter& painter, const QRect& rect, const QString& strText) const
{
    // 4 pixels of padding on the left and 2 on the right; text too long ends in an ellipsis.
    const QRect textRect = rect.adjusted(4, 0, -2, 0);
    if (textRect.width() <= 0)
        return;
    const QString elided = painter.fontMetrics().elidedText(strText, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

void CMFCPropertyGridProperty::OnDrawName(QPainter& painter, const QRect& rect)
{
    DrawCellText(painter, rect, m_strName);
}

void CMFCPropertyGridProperty::OnDrawValue(QPainter& painter, const QRect& rect)
{
    DrawCellText(painter, rect, FormatProperty());
}

void CMFCPropertyGridProperty::OnDrawButton(QPainter& painter, const QRect& rectButton)
{
    const bool bList = IsBoolValue() || !m_lstOptions.isEmpty();
    if (bList && !IsSelected())
        return;  // lists show their arrow on the selected row only
    QWidget* surface = m_pWndList ? m_pWndList->viewport() : nullptr;
    QStyle* style = StyleOf(m_pWndList);
    QStyleOptionButton opt;
    if (surface)
        opt.initFrom(surface);
    opt.rect = rectButton;
    opt.state = QStyle::State_Raised | (m_bEnabled ? QStyle::State_Enabled : QStyle::State_None);
    style->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, surface);
    if (bList) {
        QStyleOption arrow = opt;
        arrow.rect = rectButton.adjusted(rectButton.width() / 4, rectButton.height() / 4,
                                         -rectButton.width() / 4, -rectButton.height() / 4);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, surface);
    } else {
        // A button that is not a list shows three dots.
        painter.drawText(rectButton, Qt::AlignCenter, QStringLiteral("..."));
    }
}

bool CMFCPropertyGridProperty::OnEdit(const QPoint*)
{
    if (!m_pWndList)
        return false;
    // The editor is a child of the viewport, so it lies over the rows; AttachInPlaceEditor places
    // it, filters its events and gives it focus.
    QWidget* pEditor = CreateInPlaceEdit(m_pWndList->viewport());
    if (!pEditor)
        return false;
    m_pWndList->AttachInPlaceEditor(this, pEditor);
    return true;
}

// Chooses the editor by value: a two-entry combo for booleans, a combo over the options, a spin
// box, or a line edit; nullptr means the item has no in-place editor.
QWidget* CMFCPropertyGridProperty::CreateInPlaceEdit(QWidget* parent)
{
    if (m_bGroup)
        return nullptr;
    if (IsBoolValue()) {
        auto* combo = new QComboBox(parent);
        combo->addItem(m_pWndList ? m_pWndList->GetBoolLabel(true) : QStringLiteral("True"));
        combo->addItem(m_pWndList ? m_pWndList->GetBoolLabel(false) : QStringLiteral("False"));
        // Entry 0 is the true label and entry 1 the false one, as added above.
        combo->setCurrentIndex(m_varValue.toBool() ? 0 : 1);
        return combo;
    }
    if (!m_lstOptions.isEmpty()) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(m_bAllowEdit);
        // NoInsert keeps typed text out of the option list; OnUpdateValue still reads it.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // A list under the item with a scroll bar, also for hundreds of options (the style's
        // own popup would cover the screen and scroll only by hovering its ends).
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        combo->setMaxVisibleItems(16);
        combo->addItems(m_lstOptions);
        const QString text = FormatProperty();
        // A value not among the options gives index -1, no entry selected; an editable combo then
        // gets the text set below.
        combo->setCurrentIndex(static_cast<int>(m_lstOptions.indexOf(text)));
        if (m_bAllowEdit)
            combo->setEditText(text);
        return combo;
    }
    // With no free editing and no list there is nothing to choose from, so there is no editor.
    if (!m_bAllowEdit)
        return nullptr;
    if (m_bSpin && IsIntegerValue()) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(m_nMinValue, m_nMaxValue);
        spin->setValue(m_varValue.toInt());
        return spin;
    }
    // Only numbers, strings and values not set yet get a line edit; other types, which TextToVar
    // would refuse, get none.
    if (!IsIntegerValue() && m_varValue.typeId() != QMetaType::Double
        && m_varValue.typeId() != QMetaType::Float && m_varValue.typeId() != QMetaType::QString
        && m_varValue.isValid())
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setText(FormatProperty());
    return edit;
}

// Reads the editor's text, parses it with TextToVar and stores it only when it differs; false
// means refused text, which EndEditItem keeps open.
bool CMFCPropertyGridProperty::OnUpdateValue()
{
    QWidget* pEditor = GetInPlaceEditor();
    // Nothing to read counts as success, so the caller closes the editor.
    if (!pEditor)
        return true;
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(pEditor)) {
        if (!combo->isEditable() && combo->currentIndex() < 0)
            return true;  // a value that is not among the options, and nothing picked
        text = combo->currentText();
    } else if (auto* spin = qobject_cast<QSpinBox*>(pEditor)) {
        // cleanText leaves out any prefix or suffix the spin box shows.
        text = spin->cleanText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(pEditor)) {
        text = edit->text();
    } else {
        return true;
    }
    QVariant value;
    if (!TextToVar(text, value))
        return false;
    if (value != m_varValue) {
        SetValue(value);
        // During a commit NotifyChanged only queues the item; the grid emits once the editor is
        // gone.
        NotifyChanged();
    }
    return true;
}

// Clicking the name column does nothing here; ListMousePress calls this for enabled value items.
void CMFCPropertyGridProperty::OnClickName(const QPoint&)
{
}

bool CMFCPropertyGridProperty::OnDblClk(const QPoint&)
{
    if (m_bGroup)
        return false;
    QVariant value;
    if (IsBoolValue()) {
        value = !m_varValue.toBool();
    } else if (!m_lstOptions.isEmpty() && !m_bAllowEdit) {
        // Steps to the next option, wrapping: with options A, B, C and the value C the result is
        // A, and a value not in the list (index -1) steps to the first.
        const int index = static_cast<int>(m_lstOptions.indexOf(FormatProperty()));
        if (!TextToVar(m_lstOptions.at((index + 1) % m_lstOptions.size()), value))
            return false;
    } else {
        // False lets the grid expand or collapse the item instead.
        return false;
    }
    // An open editor still shows the old value, so it is closed without saving before the new
    // value is stored.
    if (m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
    if (value != m_varValue) {
        SetValue(value);
        NotifyChanged();
    }
    return true;
}

// Typing on a selected row opens its editor and starts it with that character, replacing the old
// text.
bool CMFCPropertyGridProperty::PushChar(QChar nChar)
{
    if (!m_pWndList || !m_pWndList->EditItem(this))
        return false;
    QWidget* pEditor = GetInPlaceEditor();
    if (auto* edit = qobject_cast<QLineEdit*>(pEditor)) {
        edit->setText(QString(nChar));
    } else if (auto* spin = qobject_cast<QSpinBox*>(pEditor)) {
        if (auto* inner = spin->findChild<QLineEdit*>())
            inner->setText(QString(nChar));
    } else if (auto* combo = qobject_cast<QComboBox*>(pEditor)) {
        if (combo->isEditable()) {
            combo->setEditText(QString(nChar));
        } else {
            // Jump to the next option that starts with the character.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(nChar));
            QApplication::sendEvent(combo, &key);
        }
    }
    // True once the editor is open, even one that ignores the character.
    return true;
}

QWidget* CMFCPropertyGridProperty::GetInPlaceEditor() const
{
    return IsInPlaceEditing() ? m_pWndList->GetInPlaceEditor() : nullptr;
}

void CMFCPropertyGridProperty::NotifyChanged()
{
    if (!m_pWndList)
        return;
    // While the grid commits an edit the change is queued; EmitPendingChanges sends it after the
    // editor is removed, so a handler never sees a half-closed edit.
    if (m_pWndList->m_bCommitting)
        m_pWndList->m_lstPendingChanges.push_back(this);
    else
        m_pWndList->OnPropertyChanged(this);
}

bool CMFCPropertyGridProperty::IsBoolValue() const
{
    return !m_bGroup && m_varValue.typeId() == QMetaType::Bool;
}

bool CMFCPropertyGridProperty::IsIntegerValue() const
{
    return !m_bGroup && IsIntegerType(m_varValue.typeId());
}

void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl* pWndList)
{
    // Recursive: a whole branch enters or leaves a grid together.
    m_pWndList = pWndList;
    for (CMFCPropertyGridProperty* pSub : m_lstSubItems)
        pSub->SetOwnerList(pWndList);
}

bool CMFCPropertyGridProperty::IsSubItemOf(const CMFCPropertyGridProperty* pAncestor) const
{
    // Walks the parent chain; an item is not a sub-item of itself.
    for (const CMFCPropertyGridProperty* p = m_pParent; p; p = p->m_pParent)
        if (p == pAncestor)
            return true;
    return false;
}

// ---- CMFCPropertyGridColorProperty -------------------------------------------------------------

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const QString& strName, const QColor& color,
                                                             const QString& strDescr, quintptr dwData)
    : CMFCPropertyGridProperty(strName, QVariant::fromValue(color), strDescr, dwData),
      m_colorAutomatic(QApplication::palette().color(QPalette::Button))
{
    // Colours are picked, not typed; there is no grid yet, so this only sets the flag.
    AllowEdit(false);
}

QColor CMFCPropertyGridColorProperty::GetColor() const
{
    return m_varValue.value<QColor>();
}

void CMFCPropertyGridColorProperty::SetColor(const QColor& color)
{
    SetValue(QVariant::fromValue(color));
}

void CMFCPropertyGridColorProperty::EnableOtherButton(const QString& strLabel, bool bEnable)
{
    m_bOtherButton = bEnable;
    m_strOtherLabel = strLabel;
}

void CMFCPropertyGridColorProperty::EnableAutomaticButton(const QString& strLabel, const QColor& colorAutomatic,
                                                          bool bEnable)
{
    m_bAutomaticButton = bEnable;
    m_strAutomaticLabel = strLabel;
    m_colorAutomatic = colorAutomatic;
}

QString CMFCPropertyGridColorProperty::FormatProperty() const
{
    const QColor color = GetColor();
    if (!color.isValid())
        return {};
    // Shown as decimal components, such as "255, 128, 0"; alpha is not shown.
    return QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue());
}

bool CMFCPropertyGridColorProperty::TextToVar(const QString&, QVariant&) const
{
    return false;  // picked, never typed
}

void CMFCPropertyGridColorProperty::OnClickButton(const QPoint&)
{
    QColor color = GetColor();
    // A cancelled, invalid or unchanged choice does nothing, so no change is signalled.
    if (!ChooseColor(color) || !color.isValid() || color == GetColor())
        return;
    SetColor(color);
    NotifyChanged();
}

void CMFCPropertyGridColorProperty::OnDrawValue(QPainter& painter, const QRect& rect)
{
    const QColor color = GetColor();
    // The swatch sits 3 pixels inside the row vertically and is one and a half times as wide as
    // high: a 24-pixel row gives 27 by 18.
    const int side = std::max(0, rect.height() - 6);
    const QRect swatch(rect.left() + 4, rect.top() + 3, side * 3 / 2, side);
    if (color.isValid())
        painter.fillRect(swatch, color);
    painter.save();
    painter.setPen(painter.pen().color());
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.restore();
    // The text starts after the swatch; with DrawCellText's own padding it lies 4 pixels past the
    // swatch's right edge.
    DrawCellText(painter, rect.adjusted(swatch.width() + 4, 0, 0, 0), FormatProperty());
}

bool CMFCPropertyGridColorProperty::ChooseColor(QColor& colorResult)
{
    QWidget* surface = GetGridCtrl() ? GetGridCtrl()->viewport() : nullptr;
    bool bOther = m_bOtherButton;
    // With an automatic entry a menu comes first: the automatic colour, or the other entry leading
    // on to the colour dialog; closing the menu chooses nothing.
    if (m_bAutomaticButton) {
        QMenu menu(surface);
        QAction* pAutomatic = menu.addAction(m_strAutomaticLabel);
        QAction* pOther = m_bOtherButton ? menu.addAction(m_strOtherLabel) : nullptr;
        // The menu opens under the row, 120 pixels left of its right edge, or at the cursor
        // without a grid.
        const QPoint at = surface ? surface->mapToGlobal(QPoint(GetRect().right() - 120, GetRect().bottom()))
                                  : QCursor::pos();
        QAction* pChosen = menu.exec(at);
        if (pChosen == pAutomatic) {
            colorResult = m_colorAutomatic;
            return true;
        }
        bOther = pChosen && pChosen == pOther;
    }
    // Without a menu, the colour dialog opens only when the other button is enabled.
    if (!bOther)
        return false;
    // getColor gives an invalid colour when the dialog is cancelled.
    const QColor color = QColorDialog::getColor(GetColor(), surface);
    if (!color.isValid())
        return false;
    colorResult = color;
    return true;
}

// ---- CMFCPropertyGridFileProperty --------------------------------------------------------------

CMFCPropertyGridFileProperty::CMFCPropertyGridFileProperty(const QString& strName, const QString& strFolderName,
                                                           quintptr dwData, const QString& strDescr)
    : CMFCPropertyGridProperty(strName, QVariant(strFolderName), strDescr, dwData)
{
}

void CMFCPropertyGridFileProperty::OnClickButton(const QPoint&)
{
    QString folder = GetValue().toString();
    // A cancelled or unchanged choice signals nothing.
    if (!ChooseFolder(folder) || folder == GetValue().toString())
        return;
    SetValue(folder);
    NotifyChanged();
}

bool CMFCPropertyGridFileProperty::ChooseFolder(QString& strFolder)
{
    QWidget* surface = GetGridCtrl() ? GetGridCtrl()->viewport() : nullptr;
    const QString folder = QFileDialog::getExistingDirectory(surface, QString(), strFolder);
    // getExistingDirectory returns an empty string on cancel.
    if (folder.isEmpty())
        return false;
    strFolder = folder;
    return true;
}

// ---- CMFCPropertyGridCtrl ----------------------------------------------------------------------

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pHeader = new CPropertyGridHeader(this);
    // The header starts with the current column captions; EnableHeaderCtrl changes them later.
    m_pHeader->m_strLeft = m_strHeaderLeft;
    m_pHeader->m_strRight = m_strHeaderRight;
    m_pList = new CPropertyGridList(this);
    m_pDescr = new CPropertyGridDescription(this);
    layout->addWidget(m_pHeader);
    layout->addWidget(m_pList, 1);
    layout->addWidget(m_pDescr);
    m_pDescr->setVisible(m_bDescriptionArea);
    // Focus given to the grid goes to the list, where the keys are handled.
    setFocusProxy(m_pList);
    setFocusPolicy(Qt::StrongFocus);
    // Needs the header and description widgets, so it runs after they exist.
    RecalcRowHeight();
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl()
{
    // The editor is unhooked and deleted at once, so no event from it reaches eventFilter while
    // the grid is torn down.
    if (m_pEditor) {
        m_pEditor->removeEventFilter(this);
        for (QWidget* child : m_pEditor->findChildren<QWidget*>())
            child->removeEventFilter(this);
        delete m_pEditor.data();
    }
    // m_bDestroying makes OnItemChanged, OnItemRemoved and DropEditor skip their work while the
    // items are deleted.
    m_bDestroying = true;
    std::vector<CMFCPropertyGridProperty*> props;
    props.swap(m_lstProps);
    for (CMFCPropertyGridProperty* pProp : props) {
        pProp->m_pParent = nullptr;
        delete pProp;
    }
}

int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* pProp, bool bRedraw, bool bAdjustLayout)
{
    // Only a free item can be added: one already under a parent or in a grid gives -1.
    if (!pProp || pProp->m_pParent || pProp->m_pWndList)
        return -1;
    m_lstProps.push_back(pProp);
    pProp->SetOwnerList(this);
    // Marked dirty so the rows are rebuilt at the next use, even when bAdjustLayout is false.
    m_bLayoutDirty = true;
    if (bAdjustLayout)
        AdjustLayout();
    if (bRedraw)
        viewport()->update();
    // The new item's index among the top-level items.
    return GetPropertyCount() - 1;
}

bool CMFCPropertyGridCtrl::DeleteProperty(CMFCPropertyGridProperty*& pProp, bool bRedraw, bool bAdjustLayout)
{
    // Any item of this grid's tree can be deleted, top-level or nested.
    if (!pProp || !IsOwnedItem(pProp))
        return false;
    if (CMFCPropertyGridProperty* pParent = pProp->m_pParent) {
        if (!pParent->RemoveSubItem(pProp, true))
            return false;
    } else {
        // A top-level item's destructor takes itself out of m_lstProps and tells the grid.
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
    // The editor goes first, without saving; the selection and queued changes are cleared so
    // nothing points at deleted items.
    DropEditor();
    m_pSel = nullptr;
    m_lstPendingChanges.clear();
    std::vector<CMFCPropertyGridProperty*> props;
    props.swap(m_lstProps);
    for (CMFCPropertyGridProperty* pProp : props) {
        pProp->m_pParent = nullptr;
        pProp->m_pWndList = nullptr;  // already out of the list
        // The whole branch forgets the grid, so no destructor below calls back into it.
        pProp->SetOwnerList(nullptr);
        delete pProp;
    }
    m_bLayoutDirty = true;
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
    // Depth-first in display order: the stack is filled in reverse so the first top-level item
    // comes first, and the first match wins when data values repeat.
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
    // Items without a row have empty rectangles and never match.
    EnsureLayout();
    for (const Row& row : m_rows)
        if (row.pProp->m_Rect.contains(pt))
            return row.pProp;
    return nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* pProp, bool bRedraw)
{
    // An item outside this grid is ignored; nullptr clears the selection.
    if (pProp && !IsOwnedItem(pProp))
        return;
    Select(pProp, true);
    if (bRedraw)
        viewport()->update();
}

void CMFCPropertyGridCtrl::Select(CMFCPropertyGridProperty* pProp, bool bScroll)
{
    if (pProp != m_pSel) {
        // Moving the selection commits an open edit of another item; refused text is discarded
        // rather than blocking the move.
        if (m_pEditor && m_pEditProp != pProp && !EndEditItem(true))
            EndEditItem(false);
        m_pSel = pProp;
        viewport()->update();
        m_pDescr->update();
    }
    if (pProp && bScroll)
        EnsureVisible(pProp);
}

void CMFCPropertyGridCtrl::EnsureVisible(CMFCPropertyGridProperty* pProp, bool bExpandParents)
{
    if (!pProp || !IsOwnedItem(pProp))
        return;
    // Collapsed ancestors are expanded so the item gets a row.
    if (bExpandParents)
        for (CMFCPropertyGridProperty* p = pProp->m_pParent; p; p = p->m_pParent)
            p->Expand(true);
    EnsureLayout();
    const int index = RowIndexOf(pProp);
    if (index < 0)
        return;
    QScrollBar* bar = m_pList->verticalScrollBar();
    // Rows are all one height, so row 10 with 20-pixel rows starts at 200.
    const int top = index * m_nRowHeight;
    const int height = m_pList->viewport()->height();
    // Scrolls the least needed: up to the row's top, or down until its bottom meets the viewport's
    // bottom.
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
        // The flags are set directly rather than through Expand, so the layout is redone once at
        // the end instead of once per item.
        p->m_bExpanded = bExpand;
        stack.insert(stack.end(), p->m_lstSubItems.begin(), p->m_lstSubItems.end());
    }
    m_bLayoutDirty = true;
    OnItemChanged(nullptr, true);
}

bool CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* pProp, const QPoint* lptClick)
{
    // Groups, disabled items and items of another grid cannot be edited.
    if (!pProp || !IsOwnedItem(pProp) || pProp->IsGroup() || !pProp->IsEnabled())
        return false;
    if (m_pEditor) {
        if (m_pEditProp == pProp)
            return true;
        // Another item's edit must commit first; refused text keeps that edit and fails this call.
        if (!EndEditItem(true))
            return false;
        if (!IsOwnedItem(pProp))  // the change handler may have removed it
            return false;
    }
    EnsureLayout();
    // An item inside a collapsed branch has no row and gets no editor.
    if (RowIndexOf(pProp) < 0)
        return false;
    SetCurSel(pProp);
    // The click point goes on to OnEdit, which ignores it here.
    return pProp->OnEdit(lptClick);
}

// Closes the editor, first storing its text when bUpdateData is set; false when the text is
// refused, leaving the editor open, or when a commit is already running.
bool CMFCPropertyGridCtrl::EndEditItem(bool bUpdateData)
{
    if (!m_pEditor) {
        m_pEditProp = nullptr;
        return true;
    }
    // A call during a commit is refused, so the editor is not closed under OnUpdateValue.
    if (m_bCommitting)
        return false;
    if (bUpdateData) {
        m_bCommitting = true;
        const bool ok = m_pEditProp->OnUpdateValue();
        m_bCommitting = false;
        if (!ok) {
            // Refused: anything queued is discarded, a beep sounds and the editor stays.
            m_lstPendingChanges.clear();
            QApplication::beep();
            return false;
        }
    }
    DropEditor();
    // Change signals go out only after the editor is gone, so a handler may start a new edit or
    // delete items.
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
    // Fewer than one row is raised to one; the description's height is recomputed.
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
    // Negative widths are stored as 0; GetLeftColumnWidth clamps further when it is read.
    m_nLeftColumnWidth = std::max(0, cx);
    PlaceEditor();
    viewport()->update();
    m_pHeader->update();
}

int CMFCPropertyGridCtrl::GetLeftColumnWidth() const
{
    // Kept two row heights from either edge: a 300-pixel viewport with 20-pixel rows allows 40 to
    // 260, and a negative setting means half, 150.
    const int width = m_pList->viewport()->width();
    const int cx = m_nLeftColumnWidth < 0 ? width / 2 : m_nLeftColumnWidth;
    const int lo = 2 * m_nRowHeight;
    const int hi = width - 2 * m_nRowHeight;
    // A viewport too narrow for that range falls back to half its width.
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
    // Forces a full rebuild: rows, scroll range, rectangles and the editor's place, then a
    // repaint.
    m_bLayoutDirty = true;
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
    if (event->type() == QEvent::FontChange) {
        // The list and description take the new font and the row height follows it.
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
    // Events of widgets other than the editor and its children pass through untouched.
    if (!pEditor || (watched != pEditor && !pEditor->isAncestorOf(qobject_cast<QWidget*>(watched))))
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool bSpin = qobject_cast<QAbstractSpinBox*>(pEditor) != nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter commits; refused text keeps the editor open.
            EndEditItem(true);
            return true;
        case Qt::Key_Escape:
            EndEditItem(false);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Tab commits and moves to the next value item, opening its editor; Shift+Tab and
            // Backtab go back. Refused text stays in place.
            if (EndEditItem(true))
                MoveToItem(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier), true);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (bSpin || (key->modifiers() & Qt::AltModifier))
                break;  // the spin box steps; Alt+Down opens a list
            // Up and Down commit and move the selection one row without opening the next editor.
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
        // Focus lost to a popup or another window, or during a commit, does not end the edit.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_bCommitting)
            return false;
        // Focus moving into the editor's own popup (a combo's open list is a window of its
        // own, parented to the combo) stays in the edit.
        for (QWidget* pFocus = QApplication::focusWidget(); pFocus; pFocus = pFocus->parentWidget())
            if (pFocus == pEditor)
                return false;
        // Focus elsewhere commits the edit; refused text is discarded rather than kept.
        if (!EndEditItem(true))
            EndEditItem(false);
        // The event still reaches the editor.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Called by the items ------------------------------------------------------------------------

void CMFCPropertyGridCtrl::OnItemChanged(CMFCPropertyGridProperty*, bool bStructure)
{
    if (m_bDestroying)
        return;
    // Structural changes rebuild the rows at once, so the checks below see the new layout.
    if (bStructure) {
        m_bLayoutDirty = true;
        EnsureLayout();
        // An edited or selected item that lost its row gives way.
        if (m_pEditor && RowIndexOf(m_pEditProp) < 0)
            DropEditor();
        if (m_pSel && RowIndexOf(m_pSel) < 0) {
            // The selection climbs to the nearest ancestor that still has a row, so an item inside
            // a collapsed group selects the group; with none left it is cleared.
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
    // Queued changes for removed items are dropped, so no signal names an item that has left.
    m_lstPendingChanges.erase(std::remove_if(m_lstPendingChanges.begin(), m_lstPendingChanges.end(), inSubtree),
                              m_lstPendingChanges.end());
    // The rows are only marked for rebuilding; EnsureLayout rebuilds them at the next use.
    m_bLayoutDirty = true;
    viewport()->update();
    m_pDescr->update();
}

void CMFCPropertyGridCtrl::AttachInPlaceEditor(CMFCPropertyGridProperty* pProp, QWidget* pEditor)
{
    if (m_pEditor)
        DropEditor();
    m_pEditor = pEditor;
    m_pEditProp = pProp;
    // Filters the editor and each of its current children, such as a spin box's line edit, so
    // their keys and focus losses reach eventFilter.
    pEditor->installEventFilter(this);
    for (QWidget* child : pEditor->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(pEditor)) {
        // Picking an entry in a combo commits at once; the check ignores a signal from a combo
        // that is no longer the editor.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            if (m_pEditor == combo)
                EndEditItem(true);
        });
    }
    PlaceEditor();
    pEditor->show();
    // The editor takes focus, and a line edit's text is selected so typing replaces it.
    pEditor->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(pEditor))
        edit->selectAll();
    viewport()->update();
}

// ---- Layout -------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::RecalcRowHeight()
{
    const QFontMetrics fm(font());
    // At least 18 pixels, else the font height plus 6: a 15-pixel font gives 21.
    m_nRowHeight = std::max(fm.height() + 6, 18);
    if (m_pHeader)
        m_pHeader->setFixedHeight(m_nRowHeight + 2);
    QFont bold = font();
    bold.setBold(true);
    // Room for the bold name, 2 pixels, m_nDescRows lines and 8 pixels of padding: heights of 15,
    // two rows and a spacing of 16 give 15 + 2 + 32 + 8 = 57.
    const int descHeight = QFontMetrics(bold).height() + 2 + m_nDescRows * fm.lineSpacing() + 8;
    m_pDescr->setFixedHeight(descHeight);
}

// Const, yet it rebuilds the row list and rectangles; every read of rows or rectangles calls it
// first.
void CMFCPropertyGridCtrl::EnsureLayout() const
{
    if (m_bLayoutDirty) {
        m_bLayoutDirty = false;
        m_rows.clear();
        // Depth-first over the shown items; children only under expanded parents.
        struct Walker {
            std::vector<Row>& rows;
            void Walk(CMFCPropertyGridProperty* p, int depth)
            {
                // The depth is recorded before the visibility test; nothing under a hidden item
                // gets a row.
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
        // The scroll range follows the new row count.
        UpdateScrollRange();
    }
    // Rectangles are set on every call, because scrolling moves them even when the rows stay.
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
    // Row i lies at i times the row height less the scroll offset: with 20-pixel rows scrolled by
    // 50, row 3 starts at 10.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].pProp->m_Rect = QRect(0, static_cast<int>(i) * m_nRowHeight - offset, width, m_nRowHeight);
}

void CMFCPropertyGridCtrl::UpdateScrollRange() const
{
    QScrollBar* bar = m_pList->verticalScrollBar();
    const int content = static_cast<int>(m_rows.size()) * m_nRowHeight;
    const int height = m_pList->viewport()->height();
    // The range ends where the last row meets the bottom: 30 rows of 20 in a 250-pixel viewport
    // give 0 to 350.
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
    const bool bList = m_pEditProp->IsBoolValue() || !m_pEditProp->m_lstOptions.isEmpty();
    // A list editor is a combo with its own arrow and covers the button; other editors stop short
    // of it so it stays clickable.
    if (m_pEditProp->HasButton() && !bList)
        rect.setRight(ButtonRect(m_pEditProp).left() - 1);
    m_pEditor->setGeometry(rect);
}

int CMFCPropertyGridCtrl::RowIndexOf(const CMFCPropertyGridProperty* pProp) const
{
    if (!pProp)
        return -1;
    EnsureLayout();
    // A linear search over the shown rows; -1 for an item that is hidden, collapsed away or not in
    // the grid.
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
    // The expand box sits in the row-height-wide cell just left of the indent.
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
    // The value cell starts one pixel past the divider: a divider at 150 in a 300-wide row gives x
    // 151 and width 149.
    return QRect(divider + 1, r.top(), std::max(0, r.width() - divider - 1), r.height() - 1);
}

QRect CMFCPropertyGridCtrl::ButtonRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect value = ValueRect(pProp);
    if (value.isEmpty() || !pProp->HasButton())
        return {};
    // A little wider than the cell is high, but never wider than the cell: a cell 19 high gives a
    // 21-pixel button at its right end.
    const int side = std::min(value.width(), value.height() + 2);
    return QRect(value.right() - side + 1, value.top(), side, value.height());
}

QRect CMFCPropertyGridCtrl::ExpanderRect(const CMFCPropertyGridProperty* pProp) const
{
    const QRect r = pProp->m_Rect;
    if (r.isEmpty() || pProp->m_lstSubItems.empty())
        return {};
    // An odd side, at most 9 and at least 4 less than the row height, so the plus and minus lines
    // have a centre pixel.
    const int side = std::min(9, m_nRowHeight - 4) | 1;
    const int cellLeft = ExpanderLeft(pProp);
    return QRect(cellLeft + (m_nRowHeight - side) / 2, r.top() + (r.height() - side) / 2, side, side);
}

// The order matters: the expander wins over the name, and the divider's band of 2 pixels either
// side wins over name and value.
CMFCPropertyGridCtrl::Zone CMFCPropertyGridCtrl::ZoneAt(const CMFCPropertyGridProperty* pProp, const QPoint& pt) const
{
    EnsureLayout();
    if (!pProp || !pProp->m_Rect.contains(pt))
        return Zone::None;
    const int cellLeft = ExpanderLeft(pProp);
    if (!pProp->m_lstSubItems.empty() && pt.x() >= cellLeft && pt.x() < cellLeft + m_nRowHeight)
        return Zone::Expander;
    // Groups have no columns, so the rest of their row counts as the name.
    if (pProp->IsGroup())
        return Zone::Name;
    const int divider = GetLeftColumnWidth();
    if (std::abs(pt.x() - divider) <= 2)
        return Zone::Divider;
    if (pt.x() < divider)
        return Zone::Name;
    if (ButtonRect(pProp).contains(pt))
        return Zone::Button;
    return Zone::Value;
}

// ---- Drawing ------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::PaintList(QPainter& painter, const QRect& rectUpdate)
{
    EnsureLayout();
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor groupBack = pal.color(QPalette::Window);
    const QColor line = groupBack.darker(112);
    // The selection takes the highlight colour only while the list or its editor has focus, and a
    // darker window colour otherwise.
    const bool bFocus = m_pList->hasFocus() || (m_pEditor && m_pEditor->hasFocus())
                        || (m_pEditor && m_pEditor->isAncestorOf(QApplication::focusWidget()));
    const QColor selBack = bFocus ? pal.color(QPalette::Highlight) : groupBack.darker(125);
    const QColor selText = bFocus ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    const int width = m_pList->viewport()->width();
    const int divider = GetLeftColumnWidth();

    // The update area is cleared first; rows then paint only where they intersect it.
    painter.fillRect(rectUpdate, base);
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);

    for (const Row& row : m_rows) {
        CMFCPropertyGridProperty* p = row.pProp;
        const QRect r = p->m_Rect;
        if (!r.intersects(rectUpdate))
            continue;
        const int indent = Indent(p);
        const QColor text = p->IsEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);

        if (p->IsGroup()) {
            painter.fillRect(r, groupBack);
        } else {
            // A value item paints only its indent gutter in the group colour.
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
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(pal.color(QPalette::Text));
            const int cy = box.center().y();
            const int cx = box.center().x();
            painter.drawLine(box.left() + 2, cy, box.right() - 2, cy);
            if (!p->IsExpanded())
                painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
            painter.restore();
        }

        painter.save();
        // Each cell is clipped, so an overriding draw cannot spill into the next cell.
        painter.setClipRect(nameRect.intersected(rectUpdate));
        painter.setFont(p->IsGroup() ? bold : normal);
        painter.setPen(p == m_pSel && p->IsEnabled() ? selText : text);
        p->OnDrawName(painter, nameRect);
        painter.restore();

        if (!p->IsGroup()) {
            QRect valueRect = ValueRect(p);
            const QRect buttonRect = ButtonRect(p);
            QRect textRect = valueRect;
            if (!buttonRect.isEmpty())
                textRect.setRight(buttonRect.left() - 1);
            painter.save();
            painter.setClipRect(textRect.intersected(rectUpdate));
            // With marking on, modified values are drawn bold.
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
        // The bottom line spans the whole row for groups and starts at the indent for items,
        // leaving the gutter unbroken.
        painter.drawLine(p->IsGroup() ? 0 : indent, r.bottom(), width - 1, r.bottom());
    }
    // The gutter continues under the last row, as does the column divider.
    const int end = m_rows.empty() ? 0 : m_rows.back().pProp->m_Rect.bottom() + 1;
    if (end < m_pList->viewport()->height()) {
        const QRect rest(0, end, width, m_pList->viewport()->height() - end);
        painter.fillRect(QRect(0, end, m_nRowHeight, rest.height()).intersected(rectUpdate), groupBack);
    }
}

// ---- Input --------------------------------------------------------------------------------------

void CMFCPropertyGridCtrl::ListMousePress(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_pEditor && !EndEditItem(true))
        return;  // refused text keeps the edit open
    CMFCPropertyGridProperty* p = HitTest(pt);
    if (!p)
        return;
    const Zone zone = ZoneAt(p, pt);
    // A left press on the divider starts dragging it and keeps the selection.
    if (zone == Zone::Divider && event->button() == Qt::LeftButton) {
        m_bTracking = true;
        return;
    }
    // Any button selects; only the left one goes on to expand, edit or press the button.
    Select(p, false);
    if (event->button() != Qt::LeftButton)
        return;
    if (zone == Zone::Expander) {
        ToggleExpand(p);
        return;
    }
    if (p->IsGroup() || !p->IsEnabled())
        return;
    switch (zone) {
    case Zone::Name:
        p->OnClickName(pt);
        break;
    case Zone::Value:
        // A click on the value opens the editor at once.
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
        // While dragging, the divider follows the cursor; GetLeftColumnWidth keeps it two rows
        // from either edge.
        SetLeftColumnWidth(pt.x());
        return;
    }
    CMFCPropertyGridProperty* p = HitTest(pt);
    const bool bDivider = p && ZoneAt(p, pt) == Zone::Divider;
    m_pList->viewport()->setCursor(bDivider ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CMFCPropertyGridCtrl::ListMouseRelease(QMouseEvent*)
{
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
    // Double-clicking anywhere on a group, or on any expander, toggles it.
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
    // The flag is read before OnDblClk, whose change handlers may alter the item; the item expands
    // only if OnDblClk did nothing and it is still in the grid.
    if (!p->OnDblClk(pt) && bHasSubItems && IsOwnedItem(p))
        ToggleExpand(p);
}

bool CMFCPropertyGridCtrl::ListKeyPress(QKeyEvent* event)
{
    EnsureLayout();
    CMFCPropertyGridProperty* p = m_pSel;
    // A page is one row less than fits, so the edge row stays in view: 10 visible rows step by 9.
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
        // Home and End move by the whole row count; MoveSelection clamps to the first or last row.
        MoveSelection(-static_cast<int>(m_rows.size()));
        return true;
    case Qt::Key_End:
        MoveSelection(static_cast<int>(m_rows.size()));
        return true;
    case Qt::Key_Left:
        if (!p)
            return true;
        // Left collapses an expanded item, otherwise selects its parent.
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
        // Enter on an item without an in-place editor presses its button instead; the item is
        // checked again because ending another edit may have run handlers that removed it.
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
    // A printable character without Ctrl or Alt starts editing the selected item with it.
    if (p && !p->IsGroup() && p->IsEnabled() && !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return p->PushChar(text.at(0));
    return false;
}

bool CMFCPropertyGridCtrl::ListFocusNextPrev(bool bNext)
{
    if (m_bDropping)
        return true;  // focus leaving a closing editor; the list takes it
    if (m_pEditor && !EndEditItem(true))
        return true;
    // Tab without an editor selects the next value item without opening it; false at either end
    // lets focus leave the grid.
    return MoveToItem(bNext, false);
}

void CMFCPropertyGridCtrl::ListScrolled()
{
    // Scrolling moves only rectangles; the row list stays.
    LayoutRows();
    PlaceEditor();
    viewport()->update();
}

void CMFCPropertyGridCtrl::ListResized()
{
    // A new height changes the scroll range and a new width every rectangle and the divider's
    // bounds.
    UpdateScrollRange();
    LayoutRows();
    PlaceEditor();
    m_pHeader->update();
}

void CMFCPropertyGridCtrl::MoveSelection(int nRowDelta)
{
    EnsureLayout();
    if (m_rows.empty())
        return;
    // With nothing selected a forward move starts at the first row and a backward one at the last;
    // otherwise the step is clamped, so PageDown near the end lands on the last row.
    int index = RowIndexOf(m_pSel);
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
        // Groups are skipped: Tab visits value items only.
        if (p->IsGroup())
            continue;
        SetCurSel(p);
        if (bEdit && p->IsEnabled())
            EditItem(p);
        return true;
    }
    // No further value item: false, and focus may leave the grid.
    return false;
}

void CMFCPropertyGridCtrl::OpenButton(CMFCPropertyGridProperty* pProp)
{
    // F4 and Alt+Down: the selected item's button, as a click on it (an option list opens).
    if (!pProp || pProp->IsGroup() || !pProp->IsEnabled() || !pProp->HasButton())
        return;
    EnsureLayout();
    pProp->OnClickButton(ButtonRect(pProp).center());
}

void CMFCPropertyGridCtrl::ToggleExpand(CMFCPropertyGridProperty* pProp)
{
    if (pProp && !pProp->m_lstSubItems.empty())
        pProp->Expand(!pProp->IsExpanded());
}

void CMFCPropertyGridCtrl::DropEditor()
{
    QWidget* pEditor = m_pEditor.data();
    CMFCPropertyGridProperty* pProp = m_pEditProp;
    // The members are cleared before anything else, so calls made again while hiding see no
    // editor.
    m_pEditor = nullptr;
    m_pEditProp = nullptr;
    if (!pEditor)
        return;
    pEditor->removeEventFilter(this);
    for (QWidget* child : pEditor->findChildren<QWidget*>())
        child->removeEventFilter(this);
    // Drops every connection from the editor to the grid, such as a combo's activated.
    pEditor->disconnect(this);
    // Focus back to the list first: hiding a focused editor would step the focus chain, and
    // that is the list's Tab move.
    const bool bHadFocus = pEditor->hasFocus() || pEditor->isAncestorOf(QApplication::focusWidget());
    // m_bDropping makes ListFocusNextPrev swallow any focus move that hiding causes.
    m_bDropping = true;
    if (bHadFocus && !m_bDestroying)
        m_pList->setFocus(Qt::OtherFocusReason);
    pEditor->hide();
    m_bDropping = false;
    // Deleted later, because this may run inside the editor's own signal, as when a combo's
    // activated commits.
    pEditor->deleteLater();
    if (pProp && !m_bDestroying)
        viewport()->update();
}

void CMFCPropertyGridCtrl::EmitPendingChanges()
{
    std::vector<CMFCPropertyGridProperty*> pending;
    // Swapped out first, so a handler that queues or clears changes does not alter the list being
    // walked.
    pending.swap(m_lstPendingChanges);
    for (CMFCPropertyGridProperty* p : pending)
        if (IsOwnedItem(p))  // an earlier handler may have removed it
            OnPropertyChanged(p);
}

bool CMFCPropertyGridCtrl::IsOwnedItem(const CMFCPropertyGridProperty* pProp) const
{
    if (!pProp)
        return false;
    // A full walk of the tree comparing pointers only, so a pointer to a deleted item can be
    // tested without being read through.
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
