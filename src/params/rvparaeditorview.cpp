#include "params/rvparaeditorview.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "core/sharedconnection.h"
#include "core/settings.h"
#include "link/linksettings.h"
#include "params/listviewedit.h"
#include "core/paraeditorprogress.h"
#include "params/paramstate.h"
#include "platform/db/database.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/uibridge.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <system_error>

QPointer<CRVParaEditorView> g_ParamTargetView;

namespace {

// How long a view waits for its transfer worker to end when it stops it.
constexpr int kStopWaitMs = 3000;

struct ColumnSpec {
    const char* caption;
    int width;
};
constexpr ColumnSpec kColumns[PARAM_COLUMN_COUNT] = {
    {"参数", 100}, {"参数值", 100}, {"单位", 50}, {"最小值", 100},
    {"最大值", 100}, {"属性", 100}, {"关联模式", 100}, {"说明", 320},
};

const QColor kListBackground(224, 221, 239);
const QColor kListText(40, 40, 40);

// One row as read from the table.
struct LoadedRow {
    QString cells[PARAM_COLUMN_COUNT];
    bool checked = false;
};

bool ReadText(const db::Recordset& rs, const char* column, QString* out, db::Error* error)
{
    QVariant v;
    if (!rs.GetField(QString::fromUtf8(column), &v, error))
        return false;
    *out = v.isNull() ? QString() : v.toString();
    return true;
}

bool ReadInteger(const db::Recordset& rs, const char* column, QString* out, db::Error* error)
{
    QVariant v;
    if (!rs.GetField(QString::fromUtf8(column), &v, error))
        return false;
    bool ok = false;
    const qlonglong number = v.isNull() ? 0 : v.toLongLong(&ok);
    if (!ok || v.typeId() == QMetaType::Double) {
        error->code = 0;
        error->text = QStringLiteral("row %1 of table %2: %3 holds no integer")
                          .arg(rs.Position())
                          .arg(rs.Table(), QString::fromUtf8(column));
        return false;
    }
    *out = QString::number(number);
    return true;
}

bool ReadRow(const db::Recordset& rs, LoadedRow* row, db::Error* error)
{
    if (!ReadText(rs, "参数", &row->cells[PARAM_COLUMN_NAME], error) ||
        !ReadInteger(rs, "参数值", &row->cells[PARAM_COLUMN_VALUE], error) ||
        !ReadText(rs, "单位", &row->cells[PARAM_COLUMN_UNIT], error) ||
        !ReadInteger(rs, "最小值", &row->cells[PARAM_COLUMN_MIN], error) ||
        !ReadInteger(rs, "最大值", &row->cells[PARAM_COLUMN_MAX], error) ||
        !ReadText(rs, "属性", &row->cells[PARAM_COLUMN_ATTRIBUTE], error) ||
        !ReadText(rs, "关联模式", &row->cells[PARAM_COLUMN_MODE], error) ||
        !ReadText(rs, "说明", &row->cells[PARAM_COLUMN_DESCRIPTION], error))
        return false;
    QVariant check;
    if (!rs.GetField(QStringLiteral("勾选状态"), &check, error))
        return false;
    // Yes/No: the stored true value is -1, taken as 16 bits.
    row->checked = !check.isNull() && (check.toLongLong() & 0xFFFF) == 0xFFFF;
    return true;
}

} // namespace

CRVParaEditorView::CRVParaEditorView(QWidget* parent) : CView(parent)
{
    ClearBusyFlags();

    m_pList = new QTableWidget(0, PARAM_COLUMN_COUNT, this);
    m_pList->setObjectName(QStringLiteral("ParamList"));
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
    for (int c = 0; c < PARAM_COLUMN_COUNT; ++c) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(kColumns[c].caption));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_pList->setHorizontalHeaderItem(c, header);
        m_pList->setColumnWidth(c, kColumns[c].width);
    }
    m_pList->installEventFilter(this);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);

    connect(m_pList, &QTableWidget::cellClicked, this, &CRVParaEditorView::OnClickList);
}

CRVParaEditorView::~CRVParaEditorView()
{
    if (m_edit)
        m_edit->SetCommitHandler({});
    StopWorkers();
    ClearBusyFlags();
}

// ---- Loading ---------------------------------------------------------------------------------------

void CRVParaEditorView::OnInitialUpdate() { LoadParameterTable(); }

bool CRVParaEditorView::LoadParameterTable()
{
    SelectOutputTab(1);
    m_bLoaded = false;
    m_table = ParamTableFor(g_DriveModelGroup, g_ParamTableSelect);

    QString path;
    if (g_UseOpenedParamDb == 0) {
        path = SettingsDatabasePath();
        g_ParamDbPath = path;
    } else {
        path = g_ParamDbFile;
    }

    SharedConnection() = std::make_unique<db::Connection>();
    if (!SharedConnection()->Open(path)) {
        SharedConnection().reset();
        ui::ShowMessageBox(QStringLiteral("连接系统数据库失败!"));
        return false;
    }

    // All rows are read before any is shown: a table that falls short shows none.
    db::Recordset rs;
    db::Error error;
    std::vector<LoadedRow> rows;
    bool ok = rs.Open(*SharedConnection(), m_table.table, &error);
    if (ok) {
        m_strSQL = rs.Source();
        rows.resize(static_cast<size_t>(m_table.rowCount));
        for (int r = 0; ok && r < m_table.rowCount; ++r) {
            ok = ReadRow(rs, &rows[static_cast<size_t>(r)], &error);
            if (ok)
                ok = rs.MoveNext(&error);
        }
    }
    rs.Close();
    SharedConnection()->Close();
    SharedConnection().reset();
    if (!ok) {
        ui::ShowMessageBox(error.text);
        return false;
    }

    m_pList->setUpdatesEnabled(false);
    m_pList->setRowCount(m_table.rowCount);
    for (int r = 0; r < m_table.rowCount; ++r) {
        const LoadedRow& row = rows[static_cast<size_t>(r)];
        for (int c = 0; c < PARAM_COLUMN_COUNT; ++c) {
            auto* item = new QTableWidgetItem(row.cells[c]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == PARAM_COLUMN_NAME) {
                flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
            }
            item->setFlags(flags);
            m_pList->setItem(r, c, item);
        }
    }
    m_pList->setUpdatesEnabled(true);

    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Base, kListBackground);
    palette.setColor(QPalette::Window, kListBackground);
    palette.setColor(QPalette::Text, kListText);
    m_pList->setPalette(palette);

    g_ErrorLimit = 20;
    m_bLoaded = true;
    return true;
}

int CRVParaEditorView::RowCount() const { return m_pList->rowCount(); }

uint16_t CRVParaEditorView::RegisterOfRow(int row) const { return ::RegisterOfRow(m_table.kind, row); }

bool CRVParaEditorView::IsRowChecked(int row) const
{
    const QTableWidgetItem* item = m_pList->item(row, PARAM_COLUMN_NAME);
    return item && item->checkState() == Qt::Checked;
}

QString CRVParaEditorView::CellText(int row, int column) const
{
    const QTableWidgetItem* item = m_pList->item(row, column);
    return item ? item->text() : QString();
}

QString CRVParaEditorView::EntryName(uint16_t reg) const
{
    if (!IsTwoAxisTable(m_table.kind))
        return FnName(reg);
    // The row's name only for a register of the shown table.
    if (!RegisterInTable(m_table.kind, RowCount(), reg))
        return FnName(reg);
    return CellText(RowOfRegister(m_table.kind, reg), PARAM_COLUMN_NAME);
}

// ---- In-place edit -----------------------------------------------------------------------------

void CRVParaEditorView::OnClickList(int row, int column)
{
    if (column != PARAM_COLUMN_VALUE || m_bListEditActive || row < 0 || row >= RowCount())
        return;
    const QRect rect = m_pList->visualRect(m_pList->model()->index(row, column));
    ShowInPlaceEdit(true, row, column, rect);
}

void CRVParaEditorView::ShowInPlaceEdit(bool show, int row, int column, const QRect& rect)
{
    if (!m_edit) {
        m_edit = new CListViewEdit(m_pList->viewport());
        m_edit->setProperty("controlId", IDC_LIST_VIEW_EDIT);
        m_edit->SetCommitHandler([this] { OnCommitEdit(1, 0); });
        m_edit->installEventFilter(this);
    }
    if (!show) {
        m_edit->hide();
        return;
    }
    m_bListEditActive = true;
    const QString text = CellText(row, column);
    m_edit->m_nItem = row;
    m_edit->m_nSubItem = column;
    m_edit->m_nLeft = rect.left();
    m_rcEdit = rect;
    m_edit->setGeometry(rect);
    m_edit->show();
    m_edit->setText(text);
    m_edit->setFocus(Qt::MouseFocusReason);
    m_edit->deselect();
    m_edit->setCursorPosition(static_cast<int>(text.size()));
}

void CRVParaEditorView::OnCommitEdit(int wParam, int lParam)
{
    m_bListEditActive = false;
    if (!m_edit)
        return;
    if (wParam == 1) {
        if (QTableWidgetItem* item = m_pList->item(m_edit->m_nItem, m_edit->m_nSubItem))
            item->setText(m_edit->text());
    }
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
        for (int r = 0; r < RowCount(); ++r)
            rows << r;
    for (int r : rows)
        if (QTableWidgetItem* item = m_pList->item(r, PARAM_COLUMN_NAME))
            item->setCheckState(state);
}

bool CRVParaEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_pList || watched == m_edit)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_P && (key->modifiers() & Qt::ShiftModifier))
            emit paraCompareRequested();
    }
    return CView::eventFilter(watched, event);  // the key is handled as usual
}

// ---- Transfers -----------------------------------------------------------------------------------

bool CRVParaEditorView::TransferRunning() const { return m_hThread.joinable() && m_pJob && !m_pJob->finished; }

void CRVParaEditorView::StopWorkers()
{
    m_bReadActive = false;
    if (!m_hThread.joinable())
        return;
    if (!m_pJob->finished)
        g_ExchangeRunning = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!m_pJob->finished && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The worker touches only its job and the link; one that does not end in time is let go.
    if (m_pJob->finished)
        m_hThread.join();
    else
        m_hThread.detach();
}

bool CRVParaEditorView::EndPreviousTransfer()
{
    if (m_hThread.joinable()) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
        while (!m_pJob->finished && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!m_pJob->finished)
            return false;
        m_hThread.join();
    }
    // Another worker still on the port (it has been told to stop) counts as busy too.
    return PortLeaseCount() == 0;
}

bool CRVParaEditorView::StartAllowed()
{
    if (g_LinkType != 0)
        return false;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(QStringLiteral("通讯未连接，请先连接设备！！"));
        return false;
    }
    if (RefuseIfBusy())
        return false;
    if (!EndPreviousTransfer()) {
        ui::ShowMessageBox(QStringLiteral("请先暂停数据交换线程！"));
        return false;
    }
    return true;
}

bool CRVParaEditorView::BuildParamFrameList(std::vector<ParamEntry>* rows, bool writableOnly) const
{
    rows->clear();
    for (int r = 0; r < RowCount(); ++r) {
        if (!IsRowChecked(r))
            continue;
        const uint16_t reg = RegisterOfRow(r);
        const QString text = CellText(r, PARAM_COLUMN_VALUE);
        if (writableOnly && !IsWritableValueText(text)) {
            ui::ShowMessageBox(QStringLiteral("数据越界!\rFn_") + QString::number(reg, 16));
            return false;
        }
        rows->push_back({reg, CellTextToInt16(text), CellTextToInt16(CellText(r, PARAM_COLUMN_MIN)),
                         CellTextToInt16(CellText(r, PARAM_COLUMN_MAX)), r, EntryName(reg)});
    }
    return true;
}

bool CRVParaEditorView::PrepareTransfer(uint8_t functionCode)
{
    if (!StartAllowed())
        return false;
    // What the open edit shows is what gets written, and its text never lands over a value read.
    if (m_bListEditActive)
        OnCommitEdit(1, 0);
    g_ParamTargetView = this;
    g_ParamEntryIndex = 0;
    g_LastFunctionCode = functionCode;
    g_ReplyPending = 0;
    g_ErrorCount = 0;
    return true;
}

void CRVParaEditorView::OnWriteParams()
{
    if (!PrepareTransfer(0x06))
        return;
    g_QuietWriteErrors = 0;

    std::vector<ParamEntry> rows;
    if (!BuildParamFrameList(&rows, true))
        return;
    std::vector<ParamEntry> entries =
        FramedWriteEntries(rows, m_table.kind, g_SaveOnPowerOff != 0, CurrentWriteGuardCodes());
    for (ParamEntry& e : entries)
        if (e.row < 0)
            e.name = EntryName(e.reg);
    g_ProgressMax = static_cast<int16_t>(entries.size() - 1);

    if (g_RangeCheckEnabled == 1) {
        const int bad = FirstOutOfRange(entries);
        if (bad >= 0) {
            ui::ShowMessageBox(QStringLiteral("数据越界!\rFn_") + QString::number(entries[bad].reg, 16));
            return;
        }
    }
    StartTransfer(ParamTransferKind::Write, std::move(entries), QStringLiteral("参数编辑器写入"),
                  QStringLiteral("正在载入参数......."), QStringLiteral("参数发送线程创建出错！"));
}

void CRVParaEditorView::OnReadParams()
{
    if (!PrepareTransfer(0x03))
        return;

    std::vector<ParamEntry> entries;
    BuildParamFrameList(&entries, false);
    g_ProgressMax = static_cast<int16_t>(static_cast<int>(entries.size()) - 1);
    StartTransfer(ParamTransferKind::Read, std::move(entries), QStringLiteral("参数编辑器读取"),
                  QStringLiteral("正在读取参数......."), QStringLiteral("参数读取线程创建出错！"));
}

bool CRVParaEditorView::StartTransfer(ParamTransferKind kind, std::vector<ParamEntry> entries, const QString& title,
                                      const QString& text, const QString& failureText)
{
    SelectOutputTab(1);
    ClearOutputTab(2);

    auto job = std::make_shared<ParamTransferJob>();
    job->kind = kind;
    job->entries = std::move(entries);
    job->station = static_cast<uint8_t>(g_StationNumber.load());
    job->startPauseSeconds = g_ParamStartPauseSeconds;
    const unsigned serial = ++m_nJobSerial;
    auto self = std::make_shared<QPointer<CRVParaEditorView>>(this);
    job->onFinished = [self, serial] {
        ui::RunOnGuiThread([self, serial] {
            if (*self)
                (*self)->OnTransferFinished(serial);
        });
    };
    m_pJob = job;
    m_bReadActive = kind == ParamTransferKind::Read;

    // The busy flag and the first progress value are set, and the window is open, before the
    // worker runs: a worker that ends at once closes the window and leaves nothing busy.
    g_ExchangeRunning = 1;
    StartProgress(title, text, static_cast<int>(job->entries.size()) - 1);
    auto* dialog = new CParaEditorProgress(g_ExchangeRunning, this);
    m_pProgressDlg = dialog;
    dialog->OnInitDialog();
    try {
        m_hThread = std::thread([job] { ParamTransferThread(*job); });
    } catch (const std::system_error&) {
        g_ExchangeRunning = 0;
        m_bReadActive = false;
        ui::ShowMessageBox(failureText);
        return false;
    }
    return true;
}

void CRVParaEditorView::OnTransferFinished(unsigned serial)
{
    if (serial != m_nJobSerial)
        return;
    m_bReadActive = false;
    if (m_hThread.joinable())
        m_hThread.join();  // it is returning
}

void CRVParaEditorView::OnParamValueRead(int value, int entryIndex)
{
    if (!m_bReadActive || !m_pJob || m_pJob->kind != ParamTransferKind::Read)
        return;
    if (entryIndex < 0 || entryIndex >= static_cast<int>(m_pJob->entries.size()))
        return;
    const ParamEntry& entry = m_pJob->entries[static_cast<size_t>(entryIndex)];
    if (QTableWidgetItem* item = m_pList->item(entry.row, PARAM_COLUMN_VALUE))
        item->setText(QString::number(value));
}

void CRVParaEditorView::OnModbusException(int code)
{
    static const char* const kTexts[] = {
        "下位机回复:异常码01-非法功能!",
        "下位机回复:异常码02-非法数据地址!",
        "下位机回复:异常码03-非法数据值!",
        "下位机回复:异常码04-从站设备故障!",
    };
    if (code >= 1 && code <= 4)
        ui::ShowMessageBox(QString::fromUtf8(kTexts[code - 1]));
}
