/*
 * The older monitor view's behaviour. The constructor builds four rows, each an item list and a
 * value label, plus two buttons, and OnInitialUpdate fills the lists. OnStart reads the chosen
 * registers, checks the link, claims the monitor's flag, turns quiet writes on and starts a
 * CPollWorker whose MonitorThread reads the rows in turn. Values reach the labels through the
 * queued valueRead signal, and OnValueRead drops those of an earlier run. The end callback hands
 * the saved quiet mark to EndQuietRun and, after a failure, marks each polled row as failed;
 * OnStop only asks the worker to stop.
 */
#include "tools/datashow.h"

#include "core/outputlog.h"
#include "platform/handoff.h"
#include "link/linksettings.h"
#include "link/linksession.h"
#include "platform/ui/scrollingform.h"
#include "platform/ui/messagebox.h"
#include "tools/monitoritems.h"

#include <QComboBox>
#include <algorithm>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Read on every start, so a test that lowers it before pressing start shortens the GUI thread's
// wait.
std::atomic<int> g_DataShowStartPauseMs{200};

CDataShow::CDataShow(QWidget* parent) : CView(parent)
{
    // MonitorThread polls only while this index is 4, so once another view sets a different index
    // the worker idles instead of reading.
    g_CurrentViewIndex = 4;
    LinkSession& link = LinkSession::Instance();
    link.LimitBadReplies(50);
    // OnStart refuses to start while the monitor's flag is held, so clearing it here keeps a
    // leftover hold from blocking the first press.
    link.Release(LineUser::Monitor);

    // The worker thread emits valueRead, and the queued connection makes OnValueRead run on the
    // view's own thread, where the labels may be touched.
    connect(this, &CDataShow::valueRead, this, &CDataShow::OnValueRead, Qt::QueuedConnection);

    QWidget* form = ui::MakeScrollingForm(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 20, 20, 20);

    QFont labelFont(QStringLiteral("微软雅黑"));
    labelFont.setPointSize(12);
    QFont valueFont(QStringLiteral("Arial"));
    valueFont.setPointSize(25);
    // Room for the widest value, "-32768", and the failed read's text.
    const QFontMetrics valueMetrics(valueFont);
    const int valueWidth = std::max(valueMetrics.horizontalAdvance(QStringLiteral("-32768")),
                                    valueMetrics.horizontalAdvance(tools::FailedReadText())) + 16;

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(24);
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QStringLiteral("项目%1:").arg(row + 1), form);
        label->setFont(labelFont);
        m_pItem[row] = new QComboBox(form);
        m_pItem[row]->setObjectName(QStringLiteral("item%1").arg(row + 1));
        m_pItem[row]->setMinimumWidth(120);
        m_pValue[row] = new QLabel(QStringLiteral("0"), form);
        m_pValue[row]->setObjectName(QStringLiteral("value%1").arg(row + 1));
        m_pValue[row]->setFont(valueFont);
        // Each value label is at least 120 px wide, or wider if the measured text needs more, so
        // the label does not resize as values change.
        m_pValue[row]->setMinimumWidth(std::max(120, valueWidth));
        grid->addWidget(label, row, 0);
        grid->addWidget(m_pItem[row], row, 1);
        grid->addWidget(m_pValue[row], row, 2);
    }
    // The stretch sits on the empty fourth column, so spare width goes to the right and the three
    // used columns keep their size.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_pStart = new QPushButton(QStringLiteral("开始刷新"), form);
    m_pStart->setObjectName(QStringLiteral("start"));
    m_pStop = new QPushButton(QStringLiteral("停止刷新"), form);
    m_pStop->setObjectName(QStringLiteral("stop"));
    for (QPushButton* button : {m_pStart, m_pStop}) {
        button->setFlat(true);
        buttons->addWidget(button);
    }
    // Both buttons go through OnStartStop with their IDs, the same path a caller holding an ID
    // takes.
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnStartStop(ID_START); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStartStop(ID_STOP); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

CDataShow::~CDataShow()
{
    // The worker puts the quiet-write-errors mark back as it ends.
    StopWorkers();
    // Released only after StopWorkers has joined the worker, so no read is still under way once
    // the flag is clear.
    LinkSession::Instance().Release(LineUser::Monitor);
}

void CDataShow::OnInitialUpdate()
{
    // The group is kept in m_nGroup, so OnStart maps list indices to registers for the same group
    // the lists were filled for, even if the global changes later.
    m_nGroup = g_DriveModelGroup.load();
    const QStringList names = tools::DataShowItemNames(m_nGroup);
    for (int row = 0; row < 4; ++row) {
        m_pItem[row]->clear();
        m_pItem[row]->addItems(names);
        // Row i starts on item i, so the four rows begin on four different items.
        m_pItem[row]->setCurrentIndex(row);
    }
}

void CDataShow::StopWorkers() { m_worker.Stop(); }

// A row outside 0..3 gives an empty string instead of indexing past the four labels.
QString CDataShow::ValueText(int row) const { return row >= 0 && row < 4 ? m_pValue[row]->text() : QString(); }

void CDataShow::OnStartStop(int id)
{
    // Any other ID does nothing.
    if (id == ID_START)
        OnStart();
    else if (id == ID_STOP)
        OnStop();
}

void CDataShow::OnStart()
{
    std::array<int, 4> registers{};
    // A row whose register is negative is skipped by MonitorThread and left alone by the failure
    // handler.
    for (int row = 0; row < 4; ++row)
        registers[row] = tools::DataShowItemRegister(m_nGroup, m_pItem[row]->currentIndex());

    // The flag may be held by this view's run or by another monitor; either way nothing starts.
    if (LinkSession::Instance().Holds(LineUser::Monitor)) {
        ui::ShowMessageBox(this, QStringLiteral("参数监测正在进行数据收发！"));
        return;
    }
    // Only link type 0 is polled; any other type returns without a message.
    if (g_LinkType != 0)
        return;
    if (g_SerialConnected != 1) {
        SelectOutputTab(0);
        OutputMessage(QStringLiteral("========== 串口连接有误，请检查线路和设置！=========="), 1);
        return;
    }

    // A worker told to stop ends before the next one is given its registers.
    m_worker.Join();
    // The registers are written only after Join, so a worker never sees them change under it.
    m_nRegAddr = registers;
    // Only the low byte of the station number is kept, e.g. 257 becomes 1.
    m_nStation = static_cast<uint8_t>(g_StationNumber.load() & 0xFF);
    LinkSession& link = LinkSession::Instance();
    // Saved before quiet writes are turned on, so the end callback and a failed start can both put
    // the earlier mark back.
    m_nQuietBefore = link.QuietWrites();
    link.Claim(LineUser::Monitor);
    link.SetQuietWrites(true);
    tools::PauseMs(g_DataShowStartPauseMs.load());
    // Start is given the poll body and an end callback; both receive the run number, which each
    // emit carries so stale deliveries can be told apart.
    const bool started = m_worker.Start({[this](int run) { MonitorThread(run); },
                                         [this](int run, CPollWorker::RunEnd end) {
                                             tools::EndQuietRun(m_nQuietBefore);
                                             // Stopped by a failure: no value shown is the drive's now.
                                             if (end != CPollWorker::RunEnd::Failed)
                                                 return;
                                             platform::HandOffScope handOff;
                                             for (int row = 0; row < 4; ++row)
                                                 if (m_nRegAddr[row] >= 0)
                                                     emit valueRead(run, row, tools::FailedReadText());
                                         }});
    // A failed start undoes the claim and the quiet setting, so the link is left as it was before
    // the press.
    if (!started) {
        link.Release(LineUser::Monitor);
        link.SetQuietWrites(m_nQuietBefore);
        ui::ShowMessageBox(this, QStringLiteral("参数监测线程创建出错！"));
        return;
    }
    OutputMessage(QStringLiteral("------ 参数监测开始运行... ------"), 1);
    SelectOutputTab(0);
}

void CDataShow::OnStop()
{
    // The flag may be another monitor's: only this view's worker is stopped.
    m_worker.RequestStop();
    // The message is written at once, even though the worker may still be ending its current read.
    OutputMessage(QStringLiteral("------ 参数监测关闭... ------"), 1);
}

// ---- The worker ------------------------------------------------------------------------------------

void CDataShow::MonitorThread(int run)
{
    // Polls only while this is the monitor view the program shows and the monitor runs.
    auto polling = [this] { return g_CurrentViewIndex == 4 && !m_worker.StopRequested(); };
    // KeepPolling is checked in both loops, so a stop takes effect after at most one row rather
    // than after a full pass.
    while (m_worker.KeepPolling()) {
        for (int row = 0; row < 4 && m_worker.KeepPolling(); ++row) {
            MirrorMonitorValue(0);
            if (!polling() || m_nRegAddr[row] < 0) {
                // An idle or unused row just waits kRequestPauseMs (15 ms), so the loop does not
                // spin, and its label keeps its last text.
                tools::PauseMs(kRequestPauseMs);
                continue;
            }
            const std::optional<int16_t> value = tools::PollRegister(
                requests::ReadRegister(m_nStation, static_cast<uint16_t>(m_nRegAddr[row])), kRequestPauseMs, m_worker);
            if (!polling())
                break;  // stopped meanwhile: what came back is no monitor value
            platform::HandOffScope handOff;
            // A good read shows the signed number, e.g. -5 as "-5"; an empty optional shows the
            // failed read's text.
            emit valueRead(run, row, value ? QString::number(*value) : tools::FailedReadText());
        }
    }
}

void CDataShow::OnValueRead(int run, int row, const QString& text)
{
    // A value queued by a run that has since been replaced arrives with an old run number and is
    // dropped; the row check guards the label array.
    if (run != m_worker.Run() || row < 0 || row >= 4)
        return;
    m_pValue[row]->setText(text);
}

// Back to 200 ms, the same value the definition starts with.
void ResetDataShowGlobals() { g_DataShowStartPauseMs = 200; }
