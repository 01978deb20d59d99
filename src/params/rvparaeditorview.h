#pragma once
// The parameter editor (view id 351): the parameter table of the chosen drive model as a list with
// a check box per row, edited in place, written to and read from the drive.
#include "core/messageids.h"
#include "core/paraeditorprogress.h"
#include "core/view.h"
#include "link/serialport.h"
#include "params/paramlistmodel.h"
#include "params/paramsets.h"
#include "params/paramtables.h"
#include "params/paramtransfer.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

class CListViewEdit;
class CParamTransferRunner;
class QTableView;


// Control id of the in-place edit.
constexpr int IDC_LIST_VIEW_EDIT = 352;

class CRVParaEditorView;
// The editor whose entries the running (or last) operation uses. GUI thread.
extern QPointer<CRVParaEditorView> g_ParamTargetView;

class CRVParaEditorView : public CView {
    Q_OBJECT
public:
    // Clears the parameter exchange, scope and monitor busy flags, so that a running worker of
    // any kind ends, and sets up the list and its columns.
    explicit CRVParaEditorView(QWidget* parent = nullptr);
    // Stops this view's transfer and clears the three busy flags again.
    ~CRVParaEditorView() override;

    // Brings output tab 2 forward and loads the parameter table of g_DriveModelGroup and
    // g_ParamTableSelect from the program's database (or from g_ParamDbFile after "打开").
    void OnInitialUpdate() override;
    // Stops this view's transfer and joins it (at most a few seconds).
    void StopWorkers() override;

    // ---- Commands ("写入参数", "读取参数", "参数全选", "参数不选") --------------------------------

    // Writes the checked rows between the write-guard entries (and the save-flag entries with
    // "断电保存" on). Refuses over Ethernet (silently), without a connection, while any exchange
    // runs, for a checked value that is not a whole number in -32768..65535, and (with
    // "数值检查" on) for a value outside its limits, compared as typed (40000 is above 32767);
    // then nothing is sent. An open in-place edit is committed first, so the value shown is the
    // value written.
    void OnWriteParams();
    // Reads the checked rows' values from the drive into the list (an open edit is committed
    // first). Refuses as a write does. The values reach the list while the view is the current
    // work view; those that come after it was replaced are dropped.
    void OnReadParams();
    // Checks (unchecks) the selected rows, or every row when none is selected.
    void OnCheckAll();
    void OnUncheckAll();
    // The in-place edit's commit: wParam 1 takes its text into the cell unchanged, lParam 0 hides
    // the edit.
    void OnCommitEdit(int wParam, int lParam);
    // A Modbus exception code 1..4 as a box; other codes do nothing.
    void OnModbusException(int code);

    // ---- Parameter sets ("保存到数据库", "导出", "打开", the compare and default dialog) ----------

    // wParam 0: stores the list's values and check marks into the table it came from (g_ParamDbPath);
    // wParam 1: into a copy of the program's database under a name the user chooses. Every value
    // is checked first; a failure stores nothing and shows one box. Other wParams do nothing.
    void OnSaveParams(int wParam);
    // The value column into a parameter text file the user chooses ("参数保存完毕！" when written),
    // and back from one: every value, or none when the file is refused. The import is refused
    // while an exchange runs. The progress window "参数编辑器导入" follows the rows of a file taken.
    void OnExportParamText();
    void OnImportParamText();
    // Lets the user choose a parameter database and, when it is one, reloads the editor from it
    // (asks the frame for a new editor view). Refused while an exchange runs.
    void OnOpenParamDatabase();
    // Writes the defaults of g_DefaultMotorCode to the drive (registers 0..255 but the skipped
    // ones, framed by the guard register 0x3F). Refuses as a write does.
    void OnWriteDefaults();
    // Lists in output tab 2 every row whose value differs from the default of g_DefaultMotorCode.
    void OnCompareDefaults();

    // A click on a cell: on the value column, while no edit is open, opens the edit there.
    void OnClickList(int row, int column);
    // Shows the in-place edit over rect (viewport coordinates) with the cell's text, or hides it.
    void ShowInPlaceEdit(bool show, int row, int column, const QRect& rect);

    // ---- State -------------------------------------------------------------------------------

    QTableView* ListCtrl() const { return m_pList; }
    // The rows the list shows.
    CParamListModel* Model() const { return m_pModel; }
    // The transfers of this list.
    CParamTransferRunner* Transfer() const { return m_pTransfer; }
    // The in-place edit (nullptr until first used).
    CListViewEdit* InPlaceEdit() const { return m_edit; }
    bool IsEditActive() const { return m_bListEditActive; }
    // The table this view shows (valid after OnInitialUpdate) and whether it loaded.
    const ParamTableSpec& LoadedTable() const { return m_table; }
    bool IsLoaded() const { return m_bLoaded; }
    int RowCount() const;
    uint16_t RegisterOfRow(int row) const;
    bool IsRowChecked(int row) const;
    QString CellText(int row, int column) const;
    // The entries of the last operation (nullptr before the first).
    std::shared_ptr<const ParamTransferJob> LastTransfer() const;
    // True while this view's transfer worker has not ended.
    bool TransferRunning() const;
    // The progress window the view opened last, while it is open.
    CParaEditorProgress* ProgressDialog() const { return m_pProgressDlg; }

signals:
    // Shift+P in the list or in the edit: the frame opens the compare and default dialog.
    void paraCompareRequested();
    // A message for the main frame (posted by it after the current handler).
    void frameMessageRequested(int nMsg, qintptr wParam, qintptr lParam);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Checks that a transfer may start and sets the link state for its first request.
    bool PrepareTransfer(ParamTransferKind kind);
    // Sets the check box of the selected rows, or of every row when none is selected.
    void SetCheckOfSelectionOrAll(Qt::CheckState state);
    bool LoadParameterTable();
    // startPauseSeconds < 0: g_ParamStartPauseSeconds. leadLine: the worker's first line in tab 2.
    bool StartTransfer(ParamTransferKind kind, std::vector<ParamEntry> entries, const QString& title,
                       const QString& text, const QString& failureText, double startPauseSeconds = -1,
                       const QString& leadLine = {});
    // The list as a save stores it (an open edit committed first).
    std::vector<ParamSetRow> RowsToStore();
    bool StartAllowed();
    // The line a write refused before anything was sent leaves in output tab 2, brought to the front.
    void LogRefusedWrite(const QString& line);
    // Exports the value column to path (imports it from path) with the progress window over the
    // rows, unless an exchange runs: that one's window keeps the progress state.
    bool RunParamTextFile(bool import, const QString& path, QString* message);

    CParamListModel* m_pModel = nullptr;
    CParamTransferRunner* m_pTransfer = nullptr;
    QTableView* m_pList = nullptr;
    CListViewEdit* m_edit = nullptr;
    QRect m_rcEdit;
    bool m_bListEditActive = false;
    QString m_strSQL;  // the query of the last load

    ParamTableSpec m_table;
    bool m_bLoaded = false;

    QPointer<CParaEditorProgress> m_pProgressDlg;
};
