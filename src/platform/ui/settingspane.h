#pragma once
// The settings panes' one widget set: a selector combo at the top, a small command toolbar under
// it and the property grid filling the rest, in the menu font. The scope settings pane and the
// parameter editor's settings pane are built on it.
#include "platform/ui/dockablepane.h"
#include "platform/ui/propertygrid.h"

#include <QComboBox>
#include <QToolBar>
#include <functional>
#include <vector>

class QAction;
class QTimer;

// One button of a pane toolbar: its command id, icon, tooltip and status-bar prompt.
struct PaneToolButton {
    int nID;
    const char* icon;
    const char* tooltip;
    const char* prompt;
    bool checkable = false;
};

// A pane's toolbar: commands go to the pane itself; it is not offered in the frame's toolbar list.
class CPropertiesToolBar : public QToolBar {
    Q_OBJECT
public:
    CPropertiesToolBar(const QString& objectName, const std::vector<PaneToolButton>& buttons, QWidget* parent = nullptr);

    // The button of a command id, or null.
    QAction* CommandAction(int nID) const;
    // What the idle-time refresh does to the command states (every 100 ms and after each command).
    void SetUpdateHandler(std::function<void()> fnUpdate);
    void OnUpdateCmdUI();
    bool AllowShowOnList() const { return false; }

signals:
    void commandTriggered(int nID);

private:
    QTimer* m_pUpdateTimer = nullptr;
    std::function<void()> m_fnUpdate;
};

// A settings pane's selector combo. Every selection change the user makes is reported to the
// scope settings pane, whichever window the combo stands in; SelChange tells the combo's owner too.
class CPropertyWndComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CPropertyWndComboBox(QWidget* parent = nullptr);
    ~CPropertyWndComboBox() override;

    // The scope settings pane and its handler: every combo of this class posts the handler to
    // the pane's event queue, so it runs after the combo's own handling; once the pane is gone
    // nothing runs. A null pane removes the target.
    static void SetModeChangedTarget(QObject* pPane, std::function<void()> fnOnModeChanged);

signals:
    void SelChange();

protected:
    void OnSelChange();
};

// The pane with its combo, toolbar and grid laid out; the derived pane fills the combo and grid.
class CSettingsPane : public CDockablePane {
    Q_OBJECT
public:
    struct Names {
        QString combo;    // object names of the three widgets
        QString toolBar;
        QString grid;
    };
    CSettingsPane(const QString& caption, const QString& objectName, const Names& names,
                  const std::vector<PaneToolButton>& buttons, QWidget* parent = nullptr);

    CPropertyWndComboBox* ModeCombo() const { return m_wndModeCombo; }
    CPropertiesToolBar* ToolBar() const { return m_wndPaneToolBar; }
    CMFCPropertyGridCtrl* PropGrid() const { return m_wndPropGrid; }

    void AdjustLayout();
    // The interface font at the menu font's size, weight and slant, for the grid and the combo.
    void SetPropListFont();

protected:
    // The start of each pane's grid: SetPropListFont, then no header row, the description area
    // under the items and changed values marked.
    void InitPropGridLook();

    CPropertyWndComboBox* m_wndModeCombo = nullptr;
    CPropertiesToolBar* m_wndPaneToolBar = nullptr;
    CMFCPropertyGridCtrl* m_wndPropGrid = nullptr;
};
