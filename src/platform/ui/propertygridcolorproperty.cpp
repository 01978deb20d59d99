/*
 * A colour item that keeps a QColor as the base item's value, draws it as a swatch followed by its
 * "red, green, blue" text, and changes only through its value-column button. A button click goes
 * from OnClickButton to ChooseColor. ChooseColor shows a small menu when the automatic entry is
 * enabled, and the modal colour dialog for "Other...". A valid colour that differs from the
 * current one is stored with SetColor and then announced with NotifyChanged. Typing is refused by
 * TextToVar and the edit hooks in the header.
 */
#include "platform/ui/propertygridcolorproperty.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/propertygridctrl.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPointer>

// ---- CMFCPropertyGridColorProperty -------------------------------------------------------------

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const QString& strName, const QColor& color,
                                                             const QString& strDescr, quintptr dwData)
    : CMFCPropertyGridProperty(strName, QVariant::fromValue(color), strDescr, dwData),
      m_colorAutomatic(QApplication::palette().color(QPalette::Button))
{
    // The automatic colour starts as the palette's button colour and keeps it until
    // EnableAutomaticButton supplies another.
    AllowEdit(false);
}

QColor CMFCPropertyGridColorProperty::GetColor() const
{
    // QVariant::value yields a default, invalid QColor when the value holds no colour, and the
    // callers below test for that.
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
    // Alpha is not shown. For example, red 255, green 128, blue 0 gives "255, 128, 0", and an
    // invalid colour gives empty text.
    return QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue());
}

bool CMFCPropertyGridColorProperty::TextToVar(const QString&, QVariant&) const
{
    return false;  // picked, never typed
}

void CMFCPropertyGridColorProperty::OnClickButton(const QPoint&)
{
    QColor color = GetColor();
    // Cancelling, an invalid pick, or picking the colour already held all return here without
    // storing or announcing anything.
    if (!ChooseColor(color) || !color.isValid() || color == GetColor())
        return;
    SetColor(color);
    // SetValue never announces, so the user's pick is reported explicitly after it is stored.
    NotifyChanged();
}

void CMFCPropertyGridColorProperty::OnDrawValue(QPainter& painter, const QRect& rect)
{
    const QColor color = GetColor();
    // For a 20-pixel-high value cell, side is 14 and the swatch is 21 by 14 at (left+4, top+3).
    // The text then starts 25 pixels in.
    const int side = std::max(0, rect.height() - 6);
    const QRect swatch(rect.left() + 4, rect.top() + 3, side * 3 / 2, side);
    if (color.isValid())
        painter.fillRect(swatch, color);
    // The painter's state is saved and restored around the pen change so drawing after this call
    // sees the caller's pen.
    painter.save();
    painter.setPen(painter.pen().color());
    // Shrunk by one pixel because a one-pixel pen draws the right and bottom edges outside the
    // given rectangle.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.restore();
    DrawCellText(painter, rect.adjusted(swatch.width() + 4, 0, 0, 0), FormatProperty());
}

bool CMFCPropertyGridColorProperty::ChooseColor(QColor& colorResult)
{
    // Without a grid, the menu and dialog get no parent and the menu opens at the mouse cursor.
    QWidget* surface = GetGridCtrl() ? GetGridCtrl()->viewport() : nullptr;
    bool bOther = m_bOtherButton;
    // The menu appears only when the automatic entry is enabled. Otherwise "Other..." goes
    // straight to the dialog, and with neither entry enabled the call returns false.
    if (m_bAutomaticButton) {
        // Made with new: a surface deleted while the menu is open takes the menu with it.
        QPointer<QMenu> menu = new QMenu(surface);
        QAction* pAutomatic = menu->addAction(m_strAutomaticLabel);
        QAction* pOther = m_bOtherButton ? menu->addAction(m_strOtherLabel) : nullptr;
        // Placed below the item's row, 120 pixels left of its right edge, and mapped to global
        // coordinates for QMenu::exec.
        const QPoint at = surface ? surface->mapToGlobal(QPoint(GetRect().right() - 120, GetRect().bottom()))
                                  : QCursor::pos();
        QAction* pChosen = menu->exec(at);
        // The QPointer is null when the surface was deleted during exec and took the menu with it,
        // and that counts as a cancel.
        if (!menu)
            return false;
        const bool automatic = pChosen && pChosen == pAutomatic;
        // Overwrites the earlier flag, so closing the menu without choosing an entry does not open
        // the dialog.
        bOther = pChosen && pChosen == pOther;
        delete menu;
        if (automatic) {
            colorResult = m_colorAutomatic;
            return true;
        }
    }
    if (!bOther)
        return false;
    // The dialog opens on the current colour. The lambda copies the chosen colour out, and only an
    // accepted dialog with a valid colour counts as a choice.
    auto* dialog = new QColorDialog(GetColor(), ui::ModalParent(surface));
    QColor color;
    if (ui::ExecModalBox(dialog, [&color](QDialog& d) { color = static_cast<QColorDialog&>(d).selectedColor(); }) !=
            QDialog::Accepted ||
        !color.isValid())
        return false;
    colorResult = color;
    return true;
}
