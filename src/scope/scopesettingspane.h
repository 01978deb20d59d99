#pragma once
// The scope settings pane ("示波器设置"): the scope mode combo, a small toolbar and the property
// grid with the channels, sampling, trigger, progress, continuous-mode and online tuning items.
//
// The pane owns the scope's settings. Every item it creates is reachable through a program-wide
// pointer (below), set once when the grid is built and valid while the pane lives; the scope view
// reads the items through them on the GUI thread. Every change in the grid is stored at once in
// the settings table (rows 0..15, 17, 18), the trigger value in row 16, the mode in row 51.
//
// What the pane tells others goes out as signals. Those marked "posted" are emitted from the
// pane's event queue after the handler has returned; the main frame routes them to the active
// view (the scope view acts on them, other views ignore them).
#include "platform/ui/propertygrid.h"

#include "platform/ui/settingspane.h"
#include "scope/scopeoptions.h"
#include "scope/scopepaneitems.h"
#include "scope/scopesettings.h"

#include <QDockWidget>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <atomic>
#include <cstdint>
#include <functional>

class CCustomDlgProp;
class QAction;
class QTimer;

// Control and command ids of the pane.
constexpr int IDC_SCOPE_MODE_COMBO = 379;
constexpr int IDC_SCOPE_PROP_GRID = 2;
constexpr int IDR_SCOPE_PANE_TOOLBAR = 183;
constexpr int ID_SCOPE_ONLINE_TUNING = 154;
constexpr int ID_SCOPE_CURSOR = 151;
constexpr int ID_SCOPE_ANALYZE = 152;
constexpr int ID_SCOPE_SHOW_DATA = 153;
constexpr int ID_SCOPE_EXPORT_DATA = 32861;
constexpr int ID_SCOPE_IMPORT_DATA = 32862;

// The pane's items and the program-wide pointers to them: scope/scopepaneitems.h.

// ---- State the pane owns ----------------------------------------------------------------------------

// g_CurveVisible (the channels' "显示" items), g_CursorOn and g_CursorKind live with the scope's
// settings (scope/scopesettings.h); the pane keeps them up to date.

// ---- The pane ---------------------------------------------------------------------------------------

class CPropertiesWnd : public CSettingsPane {
    Q_OBJECT
public:
    explicit CPropertiesWnd(QWidget* parent = nullptr);
    ~CPropertiesWnd() override;

    // The newest pane alive (the frame creates one), or null.
    static CPropertiesWnd* Instance();

    // A snapshot of the items, what a start of the scope takes (ReadScopeSettings gives the newest
    // pane's snapshot).
    ScopeSettings GetScopeSettings() const;

    // ---- Handlers (public for the frame's routing and for tests) -----------------------------------
    // Any change of any grid item: curve flags, then rows 0..15, 17, 18; ScopeSettingsChanged
    // (posted) once they are stored. True when the rows were written.
    bool OnPropertyChanged(CMFCPropertyGridProperty* pProp);
    // The mode combo changed: refused while the scope runs, else g_ScopeMode and row 51.
    void OnScopeModeChanged();
    // Stores g_TriggerValue in row 16; 1 when written, else 0.
    int OnTriggerValueChanged();
    // Command 154: builds the tuning frame (the link's queued-frame slot) from "参数" and "参数值",
    // then ScopeSendTuning (posted).
    void OnOnlineTuning();
    // Command 151: toggles g_CursorOn; ScopeCursorOn / ScopeCursorOff (posted).
    void OnScopeCursor();
    // Command 152: ScopeAnalyze.
    void OnScopeAnalyze();
    // Command 153: ShowScopeData, delivered before this returns.
    void OnShowScopeData();
    // Runs a command id of the toolbar (32861 and 32862 do nothing).
    void OnCommand(int nID);

signals:
    // Posted after the settings rows were stored: the scope view recomputes its range and redraws.
    void ScopeSettingsChanged();
    // Posted by command 151 with g_CursorKind.
    void ScopeCursorOn(int nKind);
    void ScopeCursorOff(int nKind);
    // Posted by command 154 once the slot holds a new tuning frame: the scope view sends it
    // (SendOrQueueTuningFrame, scope/scopetuning.h).
    void ScopeSendTuning();
    // Command 152: the receiver runs the analysis dialog when the active view is the scope view.
    void ScopeAnalyze();
    // Command 153: the data window lists the scope's points (connect directly: it runs before
    // OnShowScopeData returns).
    void ShowScopeData();
    // Commands 32861 and 32862: the scope view exports or imports a waveform file.
    void ScopeExport();
    void ScopeImport();

private:
    void InitPropList();
    // Emits from the event queue, after the current handler.
    void Post(std::function<void()> fnEmit);

    // This pane's items (the program-wide pointers point here while it is the newest).
    ScopePaneItems m_items;
};
