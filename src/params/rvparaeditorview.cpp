/*
 * Shows a drive's parameter list in a table view and runs reads and writes of its checked rows.
 * LoadParameterTable fills the model from a database file. A click on the value column opens an
 * in-place edit, and a commit writes its text into the model. OnReadParams and OnWriteParams go
 * through PrepareTransfer (link and busy checks, open edit committed, link state prepared) and
 * then StartTransfer, which claims the line, opens the progress window and starts the
 * CParamTransferRunner that delivers a read's values into the model. Stopping the view's worker
 * waits up to kStopWaitMs.
 */
#include "params/rvparaeditorview.h"

#include "core/dbtexts.h"
#include "core/outputlog.h"
#include "core/paraeditorprogress.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "core/sharedconnection.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "params/listviewedit.h"
#include "params/paramload.h"
#include "params/paramstate.h"
#include "params/paramtransferrunner.h"
#include "platform/db/database.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/uibridge.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

// Set to the view a transfer was last prepared for. Being a QPointer, it reads null once that view
// is destroyed.
QPointer<CRVParaEditorView> g_ParamTargetView;

namespace {

// How long a view waits for its transfer worker to end when it stops it.
constexpr int kStopWaitMs = 3000;

constexpr int kColumnWidths[PARAM_COLUMN_COUNT] = {100, 100, 50, 100, 100, 100, 100, 320};

const QColor kListBackground(224, 221, 239);
const QColor kListText(40, 40, 40);

} // namespace

CRVParaEditorView::CRVParaEditorView(QWidget* parent) : CView(parent)
{
    // Exchanges are stopped both when the view is created and when it is destroyed.
    LinkSession::Instance().StopExchanges();

    m_pModel = new CParamListModel(this);
    // The runner is given this view, so a read's values reach the model only while this view is
    // the current work view.
    m_pTransfer = new CParamTransferRunner(m_pModel, this, this);
    m_pList = new QTableView(this);
    m_pList->setObjectName(QStringLiteral("ParamList"));
    m_pList->setModel(m_pModel);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setShowGrid(true);
    m_pList->setWordWrap(false);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setContextMenuPolicy(Qt::PreventContextMenu);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pList->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < PARAM_COLUMN_COUNT; ++c)
        m_pList->setColumnWidth(c, kColumnWidths[c]);
    m_pList->installEventFilter(this);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);

    connect(m_pList, &QTableView::clicked, this,
            [this](const QModelIndex& index) { OnClickList(index.row(), index.column()); });
}

CRVParaEditorView::~CRVParaEditorView()
{
    // The commit handler captures this view, so it is cleared first; an edit committed during
    // teardown then cannot call back into the view.
    if (m_edit)
        m_edit->SetCommitHandler({});
    // Waits up to kStopWaitMs for the transfer worker before the link's exchanges are stopped.
    StopWorkers();
    LinkSession::Instance().StopExchanges();
}

// ---- Loading ---------------------------------------------------------------------------------------

void CRVParaEditorView::OnInitialUpdate() { LoadParameterTable(); }

bool CRVParaEditorView::LoadParameterTable()
{
    SelectOutputTab(1);
    // m_bLoaded stays false on every failure path; only the end of a complete load sets it.
    m_bLoaded = false;
    m_table = ParamTableFor(g_DriveModelGroup, g_ParamTableSelect);

    QString path;
    // 0 means the settings' database, whose path is also recorded in g_ParamDbPath; any other
    // value means the file opened earlier.
    if (g_UseOpenedParamDb == 0) {
        path = SettingsDatabasePath();
        g_ParamDbPath = path;
    } else {
        path = g_ParamDbFile;
    }

    // Every load names its file: the list may come from another database than the last one.
    const QString file = QDir::toNativeSeparators(path);
    // Each load opens a fresh connection. It is closed and dropped as soon as the rows are read,
    // on success or failure, so no connection outlives the load.
    SharedConnection() = std::make_unique<db::Connection>();
    db::Error error;
    if (!SharedConnection()->Open(path, &error)) {
        SharedConnection().reset();
        OutputMessage(QStringLiteral("参数列表未能从数据库 %1 载入").arg(file), 2);
        // The box names the absolute path, while the output line names the native form of the path
        // as given.
        ui::ShowMessageBox(ConnectFailureText(error, QFileInfo(path).absoluteFilePath()));
        return false;
    }

    // All rows are read before any is shown: a table that falls short shows none.
    std::vector<ParamListRow> rows;
    QString errorText;
    const bool ok = LoadParamRows(*SharedConnection(), m_table, &rows, &errorText, &m_strSQL);
    SharedConnection()->Close();
    SharedConnection().reset();
    if (!ok) {
        OutputMessage(QStringLiteral("参数列表未能从数据库 %1 载入").arg(file), 2);
        ui::ShowMessageBox(errorText);
        return false;
    }
    OutputMessage(QStringLiteral("参数列表载入自数据库 %1").arg(file), 2);

    m_pModel->Reset(m_table, std::move(rows));
    // The widths are applied again after the model reset, with the same values as in the
    // constructor.
    for (int c = 0; c < PARAM_COLUMN_COUNT; ++c)
        m_pList->setColumnWidth(c, kColumnWidths[c]);

    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Base, kListBackground);
    palette.setColor(QPalette::Window, kListBackground);
    palette.setColor(QPalette::Text, kListText);
    m_pList->setPalette(palette);

    LinkSession::Instance().LimitBadReplies(20);
    m_bLoaded = true;
    return true;
}

int CRVParaEditorView::RowCount() const { return m_pModel->RowCount(); }

uint16_t CRVParaEditorView::RegisterOfRow(int row) const { return m_pModel->RegisterOfRow(row); }

bool CRVParaEditorView::IsRowChecked(int row) const { return m_pModel->IsChecked(row); }

QString CRVParaEditorView::CellText(int row, int column) const { return m_pModel->Text(row, column); }

// ---- In-place edit -----------------------------------------------------------------------------

void CRVParaEditorView::OnClickList(int row, int column)
{
    // Only a click on the value column of an existing row opens the edit, and not while one is
    // already open.
    if (column != PARAM_COLUMN_VALUE || m_bListEditActive || row < 0 || row >= RowCount())
        return;
    const QRect rect = m_pList->visualRect(m_pModel->index(row, column));
    ShowInPlaceEdit(true, row, column, rect);
}

void CRVParaEditorView::ShowInPlaceEdit(bool show, int row, int column, const QRect& rect)
{
    // The edit is created on first use, on the list's viewport so it sits over the cells. Its
    // event filter lets Shift+P reach eventFilter from inside the edit too.
    if (!m_edit) {
        m_edit = new CListViewEdit(m_pList->viewport());
        m_edit->setProperty("controlId", IDC_LIST_VIEW_EDIT);
        // A commit stores the text and hides the edit.
        m_edit->SetCommitHandler([this] { OnCommitEdit(1, 0); });
        m_edit->installEventFilter(this);
    }
    if (!show) {
        m_edit->hide();
        return;
    }
    m_bListEditActive = true;
    const QString text = CellText(row, column);
    m_rcEdit = rect;
    m_edit->ShowOver(row, column, rect, text);
}

void CRVParaEditorView::OnCommitEdit(int wParam, int lParam)
{
    // Cleared first, so even with no edit the next click on a value can open one.
    m_bListEditActive = false;
    if (!m_edit)
        return;
    // wParam 1 stores the text at the edit's row and column; lParam 0 hides the edit.
    if (wParam == 1)
        m_pModel->SetText(m_edit->m_nItem, m_edit->m_nSubItem, m_edit->text());
    if (lParam == 0)
        m_edit->hide();
}

void CRVParaEditorView::OnCheckAll() { SetCheckOfSelectionOrAll(Qt::Checked); }

void CRVParaEditorView::OnUncheckAll() { SetCheckOfSelectionOrAll(Qt::Unchecked); }

void CRVParaEditorView::SetCheckOfSelectionOrAll(Qt::CheckState state)
{
    // The selected rows, or every row when none is selected.
    QList<int> rows;
    for (const QModelIndex& index : m_pList->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        m_pModel->SetAllChecked(state == Qt::Checked);
    else
        m_pModel->SetCheckedRows(rows, state == Qt::Checked);
}

bool CRVParaEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_pList || watched == m_edit)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+P, in the list or in the edit, asks for the compare dialog.
        if (key->key() == Qt::Key_P && (key->modifiers() & Qt::ShiftModifier))
            emit paraCompareRequested();
    }
    return CView::eventFilter(watched, event);  // the key is handled as usual
}

// ---- Transfers -----------------------------------------------------------------------------------

bool CRVParaEditorView::TransferRunning() const { return m_pTransfer->Running(); }

std::shared_ptr<const ParamTransferJob> CRVParaEditorView::LastTransfer() const { return m_pTransfer->LastJob(); }

void CRVParaEditorView::StopWorkers() { m_pTransfer->Stop(kStopWaitMs); }

bool CRVParaEditorView::StartAllowed()
{
    // The checks run in order: a link type other than 0 refuses silently, then the connection, the
    // busy rule and the worker and port checks each refuse with a box.
    if (g_LinkType != 0)
        return false;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(QStringLiteral("通讯未连接，请先连接设备！！"));
        return false;
    }
    if (RefuseIfBusy())
        return false;
    // A previous worker of this view still winding down, or another worker still on the port
    // (it has been told to stop), counts as busy too.
    if (!m_pTransfer->EndPrevious(kStopWaitMs) || PortLeaseCount() != 0) {
        ui::ShowMessageBox(QStringLiteral("请先暂停数据交换线程！"));
        return false;
    }
    return true;
}

bool CRVParaEditorView::PrepareTransfer(ParamTransferKind kind)
{
    if (!StartAllowed())
        return false;
    // What the open edit shows is what gets written, and its text never lands over a value read.
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    // Recorded only after every check has passed, so a refused start leaves the earlier target in
    // place.
    g_ParamTargetView = this;
    CParamTransferRunner::PrepareLinkState(kind);
    return true;
}

void CRVParaEditorView::OnWriteParams()
{
    if (!PrepareTransfer(ParamTransferKind::Write))
        return;

    std::vector<ParamEntry> entries;
    uint16_t badReg = 0;
    // A value that is not a writable integer refuses the whole write, so no entry is sent.
    if (!m_pModel->WriteEntries(&entries, g_SaveOnPowerOff != 0, CurrentWriteGuardCodes(), &badReg)) {
        int row = -1;
        // The first checked row with the refused register supplies the value text quoted in the
        // line.
        for (int r = 0; r < RowCount() && row < 0; ++r)
            if (IsRowChecked(r) && RegisterOfRow(r) == badReg)
                row = r;
        LogRefusedWrite(QStringLiteral("数据越界：%1 的值“%2”不是可写入的整数，没有写入任何参数！")
                            .arg(m_pModel->EntryName(badReg), CellText(row, PARAM_COLUMN_VALUE)));
        // The register is shown in hex: badReg 26 shows as "Fn_1a".
        ui::ShowMessageBox(QStringLiteral("数据越界!\rFn_") + QString::number(badReg, 16));
        return;
    }
    // The maximum is the last entry's index: 10 entries give 9.
    SetProgressMax(static_cast<int>(entries.size()) - 1);

    if (g_RangeCheckEnabled == 1) {
        // Only when the range check is on: the first entry out of range refuses all of them.
        const int bad = FirstOutOfRange(entries);
        if (bad >= 0) {
            const ParamEntry& e = entries[static_cast<size_t>(bad)];
            // The value is checked as typed, the limits as 16-bit values: a limit's text beyond
            // them is named with the value it gave.
            const auto limit = [this, &e](int column, int16_t checked) {
                QString text = CellText(e.row, column).trimmed();
                // A limit text of 70000, held as the 16-bit value 4464, is named "70000（16 位值
                // 4464）". A text that matches its value after trimming, such as " 100 ", is named
                // "100" with no suffix.
                if (text != QString::number(checked))
                    text += QStringLiteral("（16 位值 %1）").arg(checked);
                return text;
            };
            LogRefusedWrite(QStringLiteral("数据越界：%1 的值 %2 不在 %3 到 %4 之间，没有写入任何参数！")
                                .arg(e.name, QString::number(e.typed), limit(PARAM_COLUMN_MIN, e.min),
                                     limit(PARAM_COLUMN_MAX, e.max)));
            ui::ShowMessageBox(QStringLiteral("数据越界!\rFn_") + QString::number(e.reg, 16));
            return;
        }
    }
    StartTransfer(ParamTransferKind::Write, std::move(entries), QStringLiteral("参数编辑器写入"),
                  QStringLiteral("正在载入参数......."), QStringLiteral("参数发送线程创建出错！"));
}

void CRVParaEditorView::LogRefusedWrite(const QString& line)
{
    // Before the box: the line stands in the editor's tab while the box is open.
    SelectOutputTab(1);
    OutputMessage(line, 2);
}

void CRVParaEditorView::OnReadParams()
{
    if (!PrepareTransfer(ParamTransferKind::Read))
        return;

    std::vector<ParamEntry> entries;
    m_pModel->CheckedEntries(&entries, false);
    SetProgressMax(static_cast<int>(entries.size()) - 1);
    StartTransfer(ParamTransferKind::Read, std::move(entries), QStringLiteral("参数编辑器读取"),
                  QStringLiteral("正在读取参数......."), QStringLiteral("参数读取线程创建出错！"));
}

bool CRVParaEditorView::StartTransfer(ParamTransferKind kind, std::vector<ParamEntry> entries, const QString& title,
                                      const QString& text, const QString& failureText, double startPauseSeconds,
                                      const QString& leadLine)
{
    SelectOutputTab(1);
    ClearOutputTab(2);

    // The busy flag and the first progress value are set, and the window is open, before the
    // worker runs: a worker that ends at once closes the window and leaves nothing busy.
    LinkSession::Instance().Claim(LineUser::Transfer);
    StartProgress(title, text, static_cast<int>(entries.size()) - 1);
    auto* dialog = new CParaEditorProgress(LinkSession::Instance().HeldFlag(LineUser::Transfer), this);
    m_pProgressDlg = dialog;
    dialog->OnInitDialog();
    if (!m_pTransfer->Start(kind, std::move(entries), static_cast<uint8_t>(g_StationNumber.load()),
                            startPauseSeconds < 0 ? g_ParamStartPauseSeconds.load() : startPauseSeconds, leadLine)) {
        // The runner's Start has already given the line back when its thread could not be created.
        ui::ShowMessageBox(failureText);
        return false;
    }
    return true;
}

void CRVParaEditorView::OnModbusException(int code)
{
    static const char* const kTexts[] = {
        "下位机回复:异常码01-非法功能!",
        "下位机回复:异常码02-非法数据地址!",
        "下位机回复:异常码03-非法数据值!",
        "下位机回复:异常码04-从站设备故障!",
    };
    // Codes 1 to 4 index the texts from 0, so code 2 shows the second text; any other code shows
    // nothing.
    if (code >= 1 && code <= 4)
        ui::ShowMessageBox(QString::fromUtf8(kTexts[code - 1]));
}
