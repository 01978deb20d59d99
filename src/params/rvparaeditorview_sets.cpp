// The editor's parameter sets: saving the list into its database or a copy, opening another
// parameter database, and a motor's defaults (written to the drive or compared with the list).
#include "params/rvparaeditorview.h"

#include "core/outputlog.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "core/progressstate.h"
#include "core/settings.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "params/paramsets.h"
#include "params/paramtextfile.h"
#include "params/paramtransferrunner.h"
#include "params/paramstate.h"
#include "platform/files/regularfile.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

#include <QFileInfo>

namespace {

const QString kFileFilter = QStringLiteral("All Files (*)");
// How long a default write waits for this view's previous worker to end.
constexpr int kPreviousWorkerWaitMs = 3000;

std::optional<QString> ChooseFile(QWidget* owner, ui::FileDialogKind kind)
{
    return ui::RunFileDialog({kind, owner, g_WorkingFolder, kFileFilter, QString()});
}

std::optional<QString> ChooseTextFile(QWidget* owner, ui::FileDialogKind kind)
{
    return ui::RunFileDialog({kind, owner, g_WorkingFolder, QStringLiteral("Work Files (*.dat)"), QStringLiteral("dat")});
}

} // namespace

std::vector<ParamSetRow> CRVParaEditorView::RowsToStore()
{
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    std::vector<ParamSetRow> rows;
    rows.reserve(static_cast<size_t>(RowCount()));
    for (int r = 0; r < RowCount(); ++r)
        rows.push_back({CellText(r, PARAM_COLUMN_NAME), CellText(r, PARAM_COLUMN_VALUE), IsRowChecked(r)});
    return rows;
}

void CRVParaEditorView::OnSaveParams(int wParam)
{
    if (wParam != 0 && wParam != 1)
        return;
    if (!m_bLoaded) {
        ui::ShowMessageBox(this, QStringLiteral("参数列表未能载入，没有可保存的参数。"));
        return;
    }
    const std::vector<ParamSetRow> rows = RowsToStore();
    // A value that may not be stored is named before anything else happens.
    const int bad = FirstUnstorableRow(rows);
    if (bad >= 0) {
        ui::ShowMessageBox(this, UnstorableValueText(rows[static_cast<size_t>(bad)]));
        return;
    }
    if (wParam == 0) {
        const ParamDbResult result = SaveParamRows(g_ParamDbPath, m_table.table, rows);
        ui::ShowMessageBox(this, result.Ok() ? QStringLiteral("参数成功保存到数据库！") : result.text,
                           result.Ok() ? ui::BoxIcon::Information : ui::BoxIcon::Warning);
        return;
    }

    const std::optional<QString> chosen = ChooseFile(window(), ui::FileDialogKind::Save);
    if (!chosen)
        return;
    const QString target = CopyTargetPath(*chosen);
    // A FIFO, a device or a folder is never replaced: refused before it is offered for replacing.
    if (platform::CheckSaveTarget(target) == platform::FileSaveStatus::NotRegular) {
        ui::ShowMessageBox(this, platform::NotARegularFileSaveText(target), ui::BoxIcon::Warning);
        return;
    }
    // The dialog asked about the name chosen, not about the one with ".mdb" appended.
    if (target != *chosen && QFileInfo::exists(target) &&
        !ui::AskQuestion(window(), QStringLiteral("%1 已存在。\n要替换它吗？").arg(target)))
        return;
    const ParamDbResult result = ExportParamRows(SettingsDatabasePath(), target, m_table.table, rows);
    ui::ShowMessageBox(this, result.Ok() ? QStringLiteral("参数存储完毕！") : result.text,
                       result.Ok() ? ui::BoxIcon::Information : ui::BoxIcon::Warning);
}

void CRVParaEditorView::OnExportParamText()
{
    if (!m_bLoaded) {
        ui::ShowMessageBox(this, QStringLiteral("参数列表未能载入，没有可导出的参数。"));
        return;
    }
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    const std::optional<QString> chosen = ChooseTextFile(window(), ui::FileDialogKind::Save);
    if (!chosen)
        return;
    QString message;
    const bool ok = RunParamTextFile(false, *chosen, &message);
    ui::ShowMessageBox(this, message, ok ? ui::BoxIcon::Information : ui::BoxIcon::Warning);
}

bool CRVParaEditorView::RunParamTextFile(bool import, const QString& path, QString* message)
{
    CParamTextFile file(m_pModel);
    bool windowOpen = false;
    if (!AnyExchangeRunning()) {
        // The range: the rows an export writes, the last row an import fills.
        file.SetProgress({[this, import, &windowOpen](int rows) {
                              StartProgress(QStringLiteral("参数编辑器导入"), QStringLiteral("正在导入参数......."),
                                            import ? rows - 1 : rows);
                              ClearProgressCount();
                              auto* dialog = new CParaEditorProgress(this);
                              m_pProgressDlg = dialog;
                              dialog->OnInitDialog();
                              windowOpen = true;
                          },
                          [] { AdvanceProgress(1); }});
    }
    const bool ok = import ? file.Import(path, message) : file.Export(path, message);
    if (windowOpen)
        EndProgress();
    return ok;
}

void CRVParaEditorView::OnImportParamText()
{
    // A read running would put its values over the file's.
    if (RefuseIfBusy(this))
        return;
    if (!m_bLoaded) {
        ui::ShowMessageBox(this, QStringLiteral("参数列表未能载入，无法导入数据！"));
        return;
    }
    // An open edit is taken first, so that it cannot put its text over the file's later.
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    const std::optional<QString> chosen = ChooseTextFile(window(), ui::FileDialogKind::Open);
    if (!chosen)
        return;
    QString message;
    if (!RunParamTextFile(true, *chosen, &message))
        ui::ShowMessageBox(this, message);
}

void CRVParaEditorView::OnOpenParamDatabase()
{
    // The new list replaces this view, which would stop a running exchange.
    if (RefuseIfBusy(this))
        return;
    const std::optional<QString> chosen = ChooseFile(window(), ui::FileDialogKind::Open);
    if (!chosen)
        return;
    // The new view's load must be able to read the file: a file it could not is refused here, and
    // the list stays with the database in use.
    const ParamDbResult probe = ProbeParamDatabase(*chosen, g_DriveModelGroup, g_ParamDbPath);
    if (!probe.Ok()) {
        ui::ShowMessageBox(this, probe.text);
        return;
    }
    g_UseOpenedParamDb = 1;
    g_ParamDbFile = *chosen;
    SelectOutputTab(1);
    OutputMessage(*chosen, 2);
    g_ParamDbPath = *chosen;
    emit frameMessageRequested(WM_TREE_SELECT_RV, 1, 0);
}

void CRVParaEditorView::OnWriteDefaults()
{
    if (g_LinkType != 0)
        return;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(this, QStringLiteral("未建立通讯连接！！请连接设备！！"));
        return;
    }
    // The dialog stays open: a second request while the first runs is refused here.
    if (RefuseIfBusy(this))
        return;
    if (!m_pTransfer->EndPrevious(kPreviousWorkerWaitMs) || PortLeaseCount() != 0) {
        ui::ShowMessageBox(this, QStringLiteral("请先暂停数据交换线程！"));
        return;
    }
    std::map<int, qlonglong> defaults;
    ParamDbResult result = ReadMotorDefaults(g_ParamDbPath, g_DefaultMotorCode, &defaults);
    std::vector<ParamEntry> entries;
    if (result.Ok())
        result = DefaultWriteEntries(defaults, CurrentWriteGuardCodes(), &entries);
    if (!result.Ok()) {
        ui::ShowMessageBox(this, result.text);
        return;
    }

    g_ParamTargetView = this;
    CParamTransferRunner::PrepareLinkState(ParamTransferKind::Write);
    SetProgressMax(static_cast<int>(entries.size()) - 1);
    // No start pause; the worker writes the started line first, so it stands before the writes.
    StartTransfer(ParamTransferKind::Write, std::move(entries), QStringLiteral("参数编辑器写入默认参数"),
                  QStringLiteral("正在默认参数......."), QStringLiteral("参数发送线程创建出错！"), 0.0,
                  DefaultWriteStartedLine());
}

void CRVParaEditorView::OnCompareDefaults()
{
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    std::map<int, qlonglong> defaults;
    const ParamDbResult result = ReadMotorDefaults(g_ParamDbPath, g_DefaultMotorCode, &defaults);
    if (!result.Ok()) {
        ui::ShowMessageBox(this, result.text);
        return;
    }
    QStringList texts;
    for (int r = 0; r < RowCount(); ++r)
        texts << CellText(r, PARAM_COLUMN_VALUE);
    const QStringList lines = CompareDefaultsLines(defaults, texts);
    if (!lines.isEmpty())
        SelectOutputTab(1);
    for (const QString& line : lines)
        OutputMessage(line, 2);
    OutputMessage(CompareFinishedLine(), 2);
}
