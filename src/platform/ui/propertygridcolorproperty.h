#pragma once
#include "platform/ui/propertygridproperty.h"

#include <QColor>

// A colour item: a swatch and the colour's components; not typeable. Its button picks a colour
// ("Other..." opens the colour dialog; "Default", when enabled, takes the automatic colour).
class CMFCPropertyGridColorProperty : public CMFCPropertyGridProperty {
public:
    CMFCPropertyGridColorProperty(const QString& strName, const QColor& color,
                                  const QString& strDescr = {}, quintptr dwData = 0);

    QColor GetColor() const;
    void SetColor(const QColor& color);
    void EnableOtherButton(const QString& strLabel, bool bEnable = true);
    void EnableAutomaticButton(const QString& strLabel, const QColor& colorAutomatic,
                               bool bEnable = true);
    QColor GetAutomaticColor() const { return m_colorAutomatic; }

    QString FormatProperty() const override;
    bool TextToVar(const QString& strText, QVariant& varResult) const override;
    bool HasButton() const override { return true; }
    void OnClickButton(const QPoint& pt) override;
    void OnDrawValue(QPainter& painter, const QRect& rect) override;
    bool OnEdit(const QPoint*) override { return false; }
    bool OnDblClk(const QPoint&) override { return false; }
    bool PushChar(QChar) override { return false; }

protected:
    // Asks the user for a colour (menu with "Default"/"Other..." or the colour dialog);
    // false when the user cancelled.
    virtual bool ChooseColor(QColor& colorResult);

    bool m_bOtherButton = true;
    QString m_strOtherLabel = QStringLiteral("Other...");
    bool m_bAutomaticButton = false;
    QString m_strAutomaticLabel = QStringLiteral("Default");
    QColor m_colorAutomatic;
};
