#pragma once
// The scope settings pane's own grid items (its mode combo is the settings panes' combo).
#include "platform/ui/propertygrid.h"
#include "platform/ui/settingspane.h"

#include <QComboBox>
#include <QObject>
#include <QRect>
#include <functional>

// A grid item with a "..." button in its value column. The button runs the item's dialog
// (for the pane's "触发值" item, the trigger value dialog); the item's own value never changes
// and the grid is not told of a change: the dialog stores what it takes.
class CCustomDlgProp : public CMFCPropertyGridProperty {
public:
    CCustomDlgProp(const QString& strName, const QVariant& varValue, std::function<void()> fnRunDialog = {});
    ~CCustomDlgProp() override;

    // What the button runs, modally, each time it is clicked.
    void SetDialog(std::function<void()> fnRunDialog);

    bool HasButton() const override { return true; }
    void OnClickButton(const QPoint& pt) override;

private:
    std::function<void()> m_fnRunDialog;
};

// A grid item drawn as a check box in front of its name. Its value is an int, 0 or 1.
// A click inside the box toggles it; a double-click toggles it only outside the box (inside,
// the first click already did); the space key toggles it. Toggles are not announced.
class CCheckBoxProp : public CMFCPropertyGridProperty {
public:
    CCheckBoxProp(const QString& strName, bool bCheck, const QString& strDescr = {}, quintptr dwData = 0);
    ~CCheckBoxProp() override;

    // The box's square in viewport coordinates; empty until the item is first drawn.
    QRect GetCheckRect() const { return m_checkRect; }
    bool IsChecked() const;

    void OnDrawName(QPainter& painter, const QRect& rect) override;
    void OnDrawValue(QPainter& painter, const QRect& rect) override;
    void OnDrawButton(QPainter& painter, const QRect& rectButton) override;
    bool OnEdit(const QPoint* lptClick) override;
    bool OnDblClk(const QPoint& pt) override;
    bool PushChar(QChar nChar) override;
    void OnClickName(const QPoint& pt) override;
    bool HasButton() const override { return false; }

    virtual void PaintCheckBox(QPainter& painter, const QRect& rectCheck, bool bChecked);

protected:
    void Toggle();

    QRect m_checkRect;
};
