#pragma once
// The parameter editor's settings pane ("参数编辑器设置"): the range-check switch "参数阈值检测",
// stored in settings row 48 at every change, and a toolbar that repeats the editor's commands.
// The toolbar's commands go out as commandTriggered; the main frame runs them as it runs the
// ribbon's (with the same busy rule) on the editor work view.
#include "platform/ui/settingspane.h"

class QMenu;

// Control and command ids of the pane.
constexpr int IDC_PARAM_PANE_COMBO = 579;
constexpr int IDC_PARAM_PROP_GRID = 2;
constexpr int IDR_PARAM_PANE_TOOLBAR = 192;
constexpr int ID_PARAM_PANE_OPEN = 32866;         // "打开"
constexpr int ID_PARAM_PANE_SAVE = 32867;         // "保存"
constexpr int ID_PARAM_PANE_SAVE_AS = 32868;      // "另存为": the parameter text file, export
constexpr int ID_PARAM_PANE_WRITE = 32869;        // "写入参数"
constexpr int ID_PARAM_PANE_READ = 32870;         // "读取参数"
constexpr int ID_PARAM_PANE_CHECK_ALL = 32871;    // "全部选择"
constexpr int ID_PARAM_PANE_UNCHECK_ALL = 32872;  // "全部取消选择"
constexpr int ID_PARAM_PANE_COMPARE = 32873;      // "参数对比"
constexpr int ID_PARAM_PANE_IMPORT_TEXT = 32874;  // "另存为" menu: the parameter text file, import

// "设置1" "参数阈值检测" (bool) of the pane alive, or null.
extern CMFCPropertyGridProperty* g_pPropParamLimitCheck;

class CPropertiesWnd2 : public CSettingsPane {
    Q_OBJECT
public:
    explicit CPropertiesWnd2(QWidget* parent = nullptr);
    ~CPropertiesWnd2() override;

    // The menu of "另存为": export and import of the parameter text file.
    QMenu* SaveAsMenu() const { return m_pSaveAsMenu; }

    // Any change in the grid: row 48 := "TRUE" / "FALSE" by the switch. True when written; a
    // failure has shown its box, the row keeps its text and the grid its new value.
    bool OnPropertyChanged(CMFCPropertyGridProperty* pProp);

signals:
    void commandTriggered(int nID);

private:
    void InitPropList();

    CMFCPropertyGridProperty* m_pLimitCheck = nullptr;
    QMenu* m_pSaveAsMenu = nullptr;
};
