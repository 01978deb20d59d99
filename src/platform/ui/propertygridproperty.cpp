/*
 * Implements a grid item: either a group or a value cell holding a QVariant, a saved original
 * value, a description, options and owned sub-items, with the grid pointer m_pWndList shared by
 * the whole subtree. Changes are reported to the grid through OnItemChanged, where true means the
 * rows must be recomputed. Editing runs OnEdit, CreateInPlaceEdit and AttachInPlaceEditor;
 * OnUpdateValue then parses the editor's text with TextToVar and stores it with SetValue.
 * NotifyChanged reports an edit at once, or queues it while the grid is committing.
 */
#include "platform/ui/propertygridproperty.h"
#include "platform/ui/propertygridctrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <limits>

namespace {

// Integer meta types that are parsed through ParseInteger; the char-sized types are not listed, so
// values of those types are not edited as integers.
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
    const QString text = strText.trimmed();
    bool ok = false;
    // Unsigned types are parsed as qulonglong and capped at their own maximum; e.g. "70000" for a
    // UShort is above 65535 and is refused.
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
        varResult = QVariant(n);
    } else {
        // Signed types are checked against their own range; e.g. "40000" for a Short is above
        // 32767 and fails, while LongLong keeps the full 64-bit range.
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
        if (n < lo || n > hi)
            return false;
        varResult = QVariant(n);
    }
    // Converts back to the value's exact type so that it compares equal to the stored value; the
    // range checks above keep this conversion from truncating.
    return varResult.convert(QMetaType(typeId));
}

QStyle* StyleOf(const CMFCPropertyGridCtrl* grid)
{
    // An item that has no grid borrows the application style.
    return grid ? grid->style() : QApplication::style();
}

} // namespace

// ---- CMFCPropertyGridProperty ------------------------------------------------------------------

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const QString& strGroupName)
    : m_strName(strGroupName), m_bGroup(true)
{
}

// Current and original value start out the same. The group constructor above stores no value at
// all.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(const QString& strName, const QVariant& varValue,
                                                   const QString& strDescr, quintptr dwData)
    : m_strName(strName), m_varValue(varValue), m_varValueOrig(varValue), m_strDescr(strDescr),
      m_dwData(dwData)
{
}

// Teardown runs in three steps. The item first leaves its parent's sub-item list or the grid's
// top-level list. The grid then gets OnItemRemoved, so it can forget the item as selection or
// edited item. Last, the sub-items are deleted.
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
    if (m_pWndList)
        m_pWndList->OnItemRemoved(this);
    // Each child is detached before it is deleted, so its destructor takes the top-level branch.
    // The erase there finds nothing to remove, and the child only reports its own removal to the
    // grid.
    std::vector<CMFCPropertyGridProperty*> subItems;
    subItems.swap(m_lstSubItems);
    for (CMFCPropertyGridProperty* pSub : subItems) {
        pSub->m_pParent = nullptr;
        delete pSub;
    }
}

bool CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* pProp)
{
    // Refuses null, the item itself, an item already under a parent or attached to a grid, and any
    // of this item's own ancestors. Adding an ancestor would form a cycle: e.g. adding P to its
    // child A fails because A IsSubItemOf P.
    if (!pProp || pProp == this || pProp->m_pParent || pProp->m_pWndList || IsSubItemOf(pProp))
        return false;
    m_lstSubItems.push_back(pProp);
    pProp->m_pParent = this;
    // The new subtree takes this item's grid, or none, and the rows are recomputed.
    pProp->SetOwnerList(m_pWndList);
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, true);
    return true;
}

bool CMFCPropertyGridProperty::RemoveSubItem(CMFCPropertyGridProperty*& pProp, bool bDelete)
{
    auto it = std::find(m_lstSubItems.begin(), m_lstSubItems.end(), pProp);
    // Only direct children are searched; null or a non-child returns false and changes nothing.
    if (!pProp || it == m_lstSubItems.end())
        return false;
    m_lstSubItems.erase(it);
    pProp->m_pParent = nullptr;
    CMFCPropertyGridCtrl* pWndList = m_pWndList;
    if (bDelete) {
        delete pProp;  // tells the grid on its way out
        // The caller's pointer is cleared through the reference, so the deleted item cannot be
        // reached through it.
        pProp = nullptr;
    } else {
        // Kept items are reported to the grid before their grid pointer is cleared, the same order
        // the destructor uses. Ownership passes back to the caller.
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
    // An index out of range gives nullptr instead of failing.
    if (nIndex < 0 || nIndex >= GetSubItemsCount())
        return nullptr;
    return m_lstSubItems[static_cast<size_t>(nIndex)];
}

void CMFCPropertyGridProperty::SetName(const QString& strName, bool bRedraw)
{
    m_strName = strName;
    // With bRedraw false only the stored name changes, and the grid is not told.
    if (bRedraw && m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

void CMFCPropertyGridProperty::SetValue(const QVariant& varValue)
{
    // Groups carry no value, so this is ignored for them.
    if (m_bGroup)
        return;
    QVariant value = varValue;
    const QMetaType type = m_varValue.metaType();
    // A value of another type is converted to the stored type when that works; e.g. the QString
    // "42" sent to an Int item is stored as 42. If conversion fails, the new value keeps its own
    // type and the item's type changes. An invalid stored value accepts any type.
    if (m_varValue.isValid() && value.isValid() && value.metaType() != type) {
        QVariant converted = value;
        if (converted.convert(type))
            value = converted;
    }
    // An open editor would show the old value, so it is dropped. During the grid's commit the
    // value comes from that very editor, which is left for the grid to handle.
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
    // Makes the current value the new baseline for m_varValueOrig.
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
    // Duplicates are appended unless bInsertUnique is set.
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
    // An open editor is dropped, so the next edit builds one that matches the new setting.
    if (m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
}

void CMFCPropertyGridProperty::EnableSpinControl(bool bEnable, int nMin, int nMax)
{
    m_bSpin = bEnable;
    // Reversed bounds are swapped, e.g. (10, 0) gives 0..10. The bounds limit both the spin box
    // and TextToVar.
    m_nMinValue = std::min(nMin, nMax);
    m_nMaxValue = std::max(nMin, nMax);
}

void CMFCPropertyGridProperty::Enable(bool bEnable)
{
    m_bEnabled = bEnable;
    // Disabling drops an open editor; every call repaints the row.
    if (!bEnable && m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
    if (m_pWndList)
        m_pWndList->OnItemChanged(this, false);
}

void CMFCPropertyGridProperty::Show(bool bShow, bool bAdjustLayout)
{
    // Repeating the current state does nothing, so no relayout is triggered.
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
    // An unchanged state triggers no relayout.
    if (m_bExpanded == bExpand)
        return;
    m_bExpanded = bExpand;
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
    if (IsBoolValue())
        return m_pWndList ? m_pWndList->GetBoolLabel(m_varValue.toBool())
                          : (m_varValue.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    if (m_varValue.typeId() == QMetaType::Double || m_varValue.typeId() == QMetaType::Float)
        return QString::number(m_varValue.toDouble(), 'g', 12);
    if (m_varValue.typeId() == QMetaType::QColor) {
        const QColor color = m_varValue.value<QColor>();
        // An invalid color shows as empty text.
        return color.isValid() ? color.name() : QString();
    }
    return m_varValue.toString();
}

// Parses edited text into a value of the item's type, returning false to refuse it. Bools must
// match a label exactly. Integers go through ParseInteger and any spin range. Floating types are
// converted to the stored type. Strings and invalid values take the text as is, and every other
// type is refused.
bool CMFCPropertyGridProperty::TextToVar(const QString& strText, QVariant& varResult) const
{
    if (m_bGroup)
        return false;
    if (IsBoolValue()) {
        const QString strTrue = m_pWndList ? m_pWndList->GetBoolLabel(true) : QStringLiteral("True");
        const QString strFalse = m_pWndList ? m_pWndList->GetBoolLabel(false) : QStringLiteral("False");
        if (strText == strTrue)
            varResult = true;
        else if (strText == strFalse)
            varResult = false;
        else
            return false;
        return true;
    }
    // With options {"A", "B"} and editing off, "C" fails before any type parsing.
    if (!m_bAllowEdit && !m_lstOptions.contains(strText))
        return false;
    const int typeId = m_varValue.typeId();
    if (IsIntegerType(typeId)) {
        QVariant number;
        if (!ParseInteger(strText, typeId, number))
            return false;
        // With a spin control, e.g. 0..10, "11" parses but is refused.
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
        return varResult.convert(m_varValue.metaType());
    }
    // An item with no value yet accepts any text as a string.
    if (typeId == QMetaType::QString || !m_varValue.isValid()) {
        varResult = strText;
        return true;
    }
    return false;
}

bool CMFCPropertyGridProperty::HasButton() const
{
    // Bools and option lists get a drop-down button; groups never get one.
    return !m_bGroup && (IsBoolValue() || !m_lstOptions.isEmpty());
}

void CMFCPropertyGridProperty::OnClickButton(const QPoint&)
{
    // The drop-down arrow of an option list opens the list.
    if (!m_pWndList || !(IsBoolValue() || !m_lstOptions.isEmpty()))
        return;
    // Starts editing if needed; the popup is opened only when the editor turned out to be a combo
    // box.
    if (!IsInPlaceEditing() && !m_pWndList->EditItem(this))
        return;
    if (auto* combo = qobject_cast<QComboBox*>(GetInPlaceEditor()))
        combo->showPopup();
}

void CMFCPropertyGridProperty::DrawCellText(QPainter& painter, const QRect& rect, const QString& strText) const
{
    // The text keeps 4 px from the left and 2 px from the right and is cut short with an ellipsis;
    // a cell narrower than that draws nothing.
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
    // The button looks enabled only while the item is enabled.
    opt.state = QStyle::State_Raised | (m_bEnabled ? QStyle::State_Enabled : QStyle::State_None);
    style->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, surface);
    if (bList) {
        QStyleOption arrow = opt;
        // The arrow fills the middle half of the button; e.g. a 16x16 button gets an 8x8 arrow
        // inset by 4 px.
        arrow.rect = rectButton.adjusted(rectButton.width() / 4, rectButton.height() / 4,
                                         -rectButton.width() / 4, -rectButton.height() / 4);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, surface);
    } else {
        // Buttons that are not drop-downs, e.g. from subclasses that return true from HasButton,
        // show "...".
        painter.drawText(rectButton, Qt::AlignCenter, QStringLiteral("..."));
    }
}

bool CMFCPropertyGridProperty::OnEdit(const QPoint*)
{
    // Returns false with no grid or no editor, e.g. for a read-only text item; otherwise the grid
    // takes the editor.
    if (!m_pWndList)
        return false;
    QWidget* pEditor = CreateInPlaceEdit(m_pWndList->viewport());
    if (!pEditor)
        return false;
    m_pWndList->AttachInPlaceEditor(this, pEditor);
    return true;
}

// Picks the editor in this order: a combo box for bools, a combo box for options, nothing when
// editing is off, a spin box for integers with a spin control, then a frameless line edit for
// integers, floating types, strings or no value. Any other type gets no editor.
QWidget* CMFCPropertyGridProperty::CreateInPlaceEdit(QWidget* parent)
{
    if (m_bGroup)
        return nullptr;
    if (IsBoolValue()) {
        auto* combo = new QComboBox(parent);
        combo->addItem(m_pWndList ? m_pWndList->GetBoolLabel(true) : QStringLiteral("True"));
        combo->addItem(m_pWndList ? m_pWndList->GetBoolLabel(false) : QStringLiteral("False"));
        // Index 0 is the true label and index 1 the false label, the same labels TextToVar
        // expects.
        combo->setCurrentIndex(m_varValue.toBool() ? 0 : 1);
        return combo;
    }
    if (!m_lstOptions.isEmpty()) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(m_bAllowEdit);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // A list under the item with a scroll bar, also for hundreds of options (the style's
        // own popup would cover the screen and scroll only by hovering its ends).
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // At most 16 rows show at once; longer lists scroll.
        combo->setMaxVisibleItems(16);
        combo->addItems(m_lstOptions);
        // The open list is as wide as its longest entry, also under a narrow value column.
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 2 * combo->view()->frameWidth()
                                       + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
        const QString text = FormatProperty();
        // A value not among the options gives index -1, an empty selection, which OnUpdateValue
        // treats as nothing picked unless the combo box is editable.
        combo->setCurrentIndex(static_cast<int>(m_lstOptions.indexOf(text)));
        if (m_bAllowEdit)
            combo->setEditText(text);
        return combo;
    }
    if (!m_bAllowEdit)
        return nullptr;
    if (m_bSpin && IsIntegerValue()) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(m_nMinValue, m_nMaxValue);
        // The spin box works in int, the same type as the range bounds.
        spin->setValue(m_varValue.toInt());
        return spin;
    }
    if (!IsIntegerValue() && m_varValue.typeId() != QMetaType::Double
        && m_varValue.typeId() != QMetaType::Float && m_varValue.typeId() != QMetaType::QString
        && m_varValue.isValid())
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setText(FormatProperty());
    return edit;
}

// Reads the editor's text and commits it. Returns true when there is nothing to commit or the text
// was stored, and false only when TextToVar refuses it, leaving the value unchanged. SetValue and
// NotifyChanged run only when the parsed value differs from the stored one.
bool CMFCPropertyGridProperty::OnUpdateValue()
{
    QWidget* pEditor = GetInPlaceEditor();
    if (!pEditor)
        return true;
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(pEditor)) {
        if (!combo->isEditable() && combo->currentIndex() < 0)
            return true;  // a value that is not among the options, and nothing picked
        text = combo->currentText();
    } else if (auto* spin = qobject_cast<QSpinBox*>(pEditor)) {
        // cleanText leaves out any prefix and suffix, so TextToVar sees only the number.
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
        NotifyChanged();
    }
    return true;
}

void CMFCPropertyGridProperty::OnClickName(const QPoint&)
{
}

// A double-click toggles a bool, or steps a read-only option list to the next option. It returns
// false when neither applies, so the caller can handle the click another way.
bool CMFCPropertyGridProperty::OnDblClk(const QPoint&)
{
    if (m_bGroup)
        return false;
    QVariant value;
    if (IsBoolValue()) {
        value = !m_varValue.toBool();
    } else if (!m_lstOptions.isEmpty() && !m_bAllowEdit) {
        const int index = static_cast<int>(m_lstOptions.indexOf(FormatProperty()));
        // Wraps around: with {"A", "B", "C"} and value "C", index 2 becomes (2 + 1) % 3 = 0, i.e.
        // "A". A value not in the list has index -1 and steps to the first option.
        if (!TextToVar(m_lstOptions.at((index + 1) % m_lstOptions.size()), value))
            return false;
    } else {
        return false;
    }
    // Any open editor is dropped first, even when the value ends up unchanged.
    if (m_pWndList && m_pWndList->m_pEditProp == this)
        m_pWndList->DropEditor();
    if (value != m_varValue) {
        SetValue(value);
        NotifyChanged();
    }
    return true;
}

// Starts editing and seeds the editor with the typed character, replacing its text. Returns false
// when no editor could be started.
bool CMFCPropertyGridProperty::PushChar(QChar nChar)
{
    if (!m_pWndList || !m_pWndList->EditItem(this))
        return false;
    QWidget* pEditor = GetInPlaceEditor();
    if (auto* edit = qobject_cast<QLineEdit*>(pEditor)) {
        edit->setText(QString(nChar));
    } else if (auto* spin = qobject_cast<QSpinBox*>(pEditor)) {
        // The spin box's text is reached through its inner line edit.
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
    // While the grid is committing, the change is queued in m_lstPendingChanges for the grid to
    // report later; otherwise the grid gets OnPropertyChanged at once.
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

// Sets the grid on this item and, recursively, on every sub-item, so the whole subtree shares one
// m_pWndList.
void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl* pWndList)
{
    m_pWndList = pWndList;
    for (CMFCPropertyGridProperty* pSub : m_lstSubItems)
        pSub->SetOwnerList(pWndList);
}

bool CMFCPropertyGridProperty::IsSubItemOf(const CMFCPropertyGridProperty* pAncestor) const
{
    // Walks the parent chain upward. The item itself, or nullptr, is never counted as its own
    // ancestor.
    for (const CMFCPropertyGridProperty* p = m_pParent; p; p = p->m_pParent)
        if (p == pAncestor)
            return true;
    return false;
}
