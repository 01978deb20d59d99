/*
 * Two item types for the property grid. CCustomDlgProp stores a callable and runs it when the grid
 * reports a click on its button. CCheckBoxProp draws nothing in its value column and paints a
 * style check box in its name column, recording the box's square during OnDrawName; later clicks,
 * double-clicks and the space key are tested against that square and flip the int value through
 * SetValue.
 */
#include "scope/customproperties.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

// ---- CCustomDlgProp ----------------------------------------------------------------------------

CCustomDlgProp::CCustomDlgProp(const QString& strName, const QVariant& varValue, std::function<void()> fnRunDialog)
    : CMFCPropertyGridProperty(strName, varValue), m_fnRunDialog(std::move(fnRunDialog))
{
}

CCustomDlgProp::~CCustomDlgProp() = default;

void CCustomDlgProp::SetDialog(std::function<void()> fnRunDialog)
{
    m_fnRunDialog = std::move(fnRunDialog);
}

void CCustomDlgProp::OnClickButton(const QPoint&)
{
    // A copy: the dialog runs its own event loop, and the item may be gone when it returns.
    const std::function<void()> fnRunDialog = m_fnRunDialog;
    if (fnRunDialog)
        fnRunDialog();
}

// ---- CCheckBoxProp -----------------------------------------------------------------------------

CCheckBoxProp::CCheckBoxProp(const QString& strName, bool bCheck, const QString& strDescr, quintptr dwData)
    : CMFCPropertyGridProperty(strName, QVariant(static_cast<int>(bCheck ? 1 : 0)), strDescr, dwData)
{
}

CCheckBoxProp::~CCheckBoxProp() = default;

bool CCheckBoxProp::IsChecked() const
{
    // Only the low 16 bits count: 0x10000 reads as unchecked, while any value from 1 to 0xFFFF
    // reads as checked.
    return (m_varValue.toInt() & 0xFFFF) != 0;
}

void CCheckBoxProp::OnDrawName(QPainter& painter, const QRect& rect)
{
    // A square at the left end of the name column, one pixel inside the cell.
    m_checkRect = rect.adjusted(1, 1, -1, -1);
    m_checkRect.setWidth(m_checkRect.height());
    QRect rectName = rect;
    rectName.setLeft(m_checkRect.left() + m_checkRect.width() + 1);
    CMFCPropertyGridProperty::OnDrawName(painter, rectName);
    // Painted after the base draws the name, into the strip left of the moved name rectangle.
    PaintCheckBox(painter, m_checkRect, IsChecked());
}

// Empty, as is OnDrawButton below: the item shows nothing in its value column and has no button.
void CCheckBoxProp::OnDrawValue(QPainter&, const QRect&)
{
}

void CCheckBoxProp::OnDrawButton(QPainter&, const QRect&)
{
}

bool CCheckBoxProp::OnEdit(const QPoint*)
{
    // False: no in-place editor is opened, so the value changes only through the toggles.
    return false;
}

void CCheckBoxProp::OnClickName(const QPoint& pt)
{
    // A disabled item, or a click on the name outside the square, changes nothing.
    if (IsEnabled() && m_checkRect.contains(pt))
        Toggle();
}

bool CCheckBoxProp::OnDblClk(const QPoint& pt)
{
    // Inside the box the double-click's first click has toggled already.
    if (IsEnabled() && !m_checkRect.contains(pt))
        Toggle();
    // True whether or not it toggled, so the double-click is consumed either way.
    return true;
}

bool CCheckBoxProp::PushChar(QChar nChar)
{
    if (nChar == QLatin1Char(' ') && IsEnabled())
        Toggle();
    return true;  // every key is taken
}

void CCheckBoxProp::PaintCheckBox(QPainter& painter, const QRect& rectCheck, bool bChecked)
{
    painter.save();
    // Before the item is in a grid there is no surface; the option then keeps its default state
    // and the application style draws the box.
    CMFCPropertyGridCtrl* grid = GetGridCtrl();
    QWidget* surface = grid ? grid->viewport() : nullptr;
    QStyleOptionButton opt;
    if (surface)
        opt.initFrom(surface);
    opt.rect = rectCheck;
    opt.state = (bChecked ? QStyle::State_On : QStyle::State_Off)
                | (IsEnabled() ? QStyle::State_Enabled : QStyle::State_None);
    QStyle* style = surface ? surface->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, surface);
    painter.restore();
}

void CCheckBoxProp::Toggle()
{
    // SetValue writes 0 or 1, so each call flips IsChecked even when the old value had other bits
    // set.
    SetValue(QVariant(static_cast<int>(IsChecked() ? 0 : 1)));
}
