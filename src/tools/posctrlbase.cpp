/*
 * Implements the write and read-all shared by the position control views. WriteField validates the
 * text and refuses while any exchange or the read-all is busy. It then makes one write exchange on
 * the GUI thread. OnReadAll copies ReadPlan into register and edit lists, increments the run
 * number and starts m_reader. The worker emits fieldRead for each step and readAllEnded at the
 * end; these arrive queued and are dropped unless their run matches m_nRun. A count of live views
 * drives SetPositionViewsOpen.
 */
#include "tools/posctrlbase.h"

#include "core/outputlog.h"
#include "link/linksession.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"
#include "tools/pollworker.h"
#include "tools/toolframes.h"

#include <QLineEdit>
#include <QProgressBar>

std::atomic<int> g_PosCtrlFieldIndex{0};
std::atomic<int> g_InnerPosFieldIndex{0};
std::atomic<int> g_InnerPosPath{0};

namespace {
// Position control views alive (a view switch may build the next before the last goes).
int g_posCtrlViews = 0;
// The wait for a write's echo, in seconds (20 ms).
constexpr double kEchoWaitSeconds = 0.02;
constexpr int kAfterWriteMs = 20;
} // namespace

CPosCtrlBase::CPosCtrlBase(QWidget* parent) : CView(parent)
{
    // A count rather than a flag keeps the mark set when the next view is built before the last
    // one is destroyed.
    ++g_posCtrlViews;
    LinkSession::Instance().SetPositionViewsOpen(true);
    // Both connections are queued, so emits from the worker thread run these slots on the view's
    // thread.
    connect(this, &CPosCtrlBase::fieldRead, this, &CPosCtrlBase::OnFieldRead, Qt::QueuedConnection);
    connect(this, &CPosCtrlBase::readAllEnded, this, &CPosCtrlBase::OnReadAllEnded, Qt::QueuedConnection);
}

CPosCtrlBase::~CPosCtrlBase()
{
    // The worker is joined here, before the members its lambda reads through this are destroyed.
    StopWorkers();
    if (--g_posCtrlViews == 0)
        LinkSession::Instance().SetPositionViewsOpen(false);
}

QProgressBar* CPosCtrlBase::MakeReadProgress()
{
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("readProgress"));
    m_pProgress->setVisible(false);
    return m_pProgress;
}

void CPosCtrlBase::StopWorkers()
{
    // The cancel flag is set first so the loop breaks at its next step check; Stop then joins
    // within the guard time.
    m_bCancel = true;
    m_reader.Stop(CPortWorker::kJoinGuardMs);
}

bool CPosCtrlBase::LinkReady()
{
    // A link that is not serial is refused without a message; only an unconnected serial link
    // shows one.
    if (g_LinkType != 0)
        return false;
    if (g_SerialConnected != 1) {
        ui::ShowMessageBox(this, QStringLiteral("未建立通讯连接！"));
        return false;
    }
    return true;
}

void CPosCtrlBase::WriteField(QLineEdit* edit, uint16_t reg)
{
    if (!LinkReady())
        return;
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    const std::optional<long long> value = tools::ParseLeadingInt(text);
    if (!value || *value < tools::kPosCtrlValueMin || *value > tools::kPosCtrlValueMax) {
        ui::ShowMessageBox(this, QStringLiteral("输入数据不在范围内，请重新输入！"));
        return;
    }
    // One exchange at a time on the port: not while the read-all (or another exchange) runs.
    if (RefuseIfBusy(this) || IsReading())
        return;

    // The station is cut to its low byte and the value to 16 bits. A negative value therefore goes
    // out in two's complement, so -1 is sent as 0xFFFF.
    const LinkRequest request = requests::WriteRegister(static_cast<uint8_t>(g_StationNumber.load() & 0xFF), reg,
                                                        static_cast<uint16_t>(*value & 0xFFFF));
    SelectOutputTab(1);
    // The register is printed in lowercase hex, so 0x20A shows as Fn_20a.
    OutputMessage(QStringLiteral("写入：Fn_%1  >>  %2").arg(reg, 0, 16).arg(*value), 2);
    const bool echoed = LinkSession::Instance().Exchange(request, kEchoWaitSeconds).outcome == ReplyMatch::Matched;
    if (echoed)
        MirrorParamAdvance();
    SelectOutputTab(1);
    OutputMessage(echoed ? QStringLiteral("正确写入^_^") : QStringLiteral("参数写入异常！"), 2);
    // This blocks the GUI thread for 20 ms after every write, whether the echo matched or not.
    tools::PauseMs(kAfterWriteMs);
}

void CPosCtrlBase::OnReadAll()
{
    if (!LinkReady() || RefuseIfBusy(this) || IsReading())
        return;
    const std::vector<std::pair<uint16_t, QLineEdit*>> plan = ReadPlan();
    std::vector<uint16_t> registers;
    // m_readEdits is rebuilt only here, on the GUI thread. OnFieldRead indexes it by step, so it
    // must stay in step with registers.
    m_readEdits.clear();
    for (const auto& [reg, edit] : plan) {
        registers.push_back(reg);
        m_readEdits.push_back(edit);
    }
    const uint8_t station = static_cast<uint8_t>(g_StationNumber.load() & 0xFF);
    // A new run number makes any queued delivery from an earlier read-all stale.
    const int run = ++m_nRun;
    m_bCancel = false;
    if (m_pProgress) {
        m_pProgress->setRange(0, static_cast<int>(registers.size()));
        m_pProgress->setValue(0);
        m_pProgress->setVisible(true);
    }
    // Every read is bounded by the reply wait; a failed one shows "******" and the next follows (the
    // reply parser's limit, which clears the exchange flag, does not cut the read-all short).
    const bool started = m_reader.Start([this, run, station, registers] {
        LinkSession& link = LinkSession::Instance();
        for (size_t step = 0; step < registers.size(); ++step) {
            // A lost link ends it (a bad reply does not).
            if (m_bCancel || !link.Port().IsOpen() || link.Port().Gone())
                break;
            const ReplyMatch m = link.Exchange(requests::ReadRegister(station, registers[step]), kReadPauseMs / 1000.0);
            QString text = FailedReadText();
            if (m.outcome == ReplyMatch::Matched) {
                // The register read is the one recorded: only a read of a rated register sets a rated value.
                const int entry = g_ParamEntryIndex;
                MirrorParamAdvance();
                DeliverReadValue(m.value, entry, registers[step]);
                text = QString::number(m.value);
            }
            {
                platform::HandOffScope handOff;
                emit fieldRead(run, static_cast<int>(step), text);
            }
            tools::PauseMs(kReadPauseMs);
        }
        // The line is released after the loop however it ended, whether by a finished plan, a
        // cancel or a lost port.
        link.Release(LineUser::PositionRead);
        platform::HandOffScope handOff;
        emit readAllEnded(run);
    });
    // On a failed start m_nRun has already advanced, so no older run can refill the edits.
    if (!started) {
        if (m_pProgress)
            m_pProgress->setVisible(false);
        ui::ShowMessageBox(this, QStringLiteral("参数读取线程创建出错！"));
    }
}

void CPosCtrlBase::OnFieldRead(int run, int step, const QString& text)
{
    // Stale runs and out-of-range steps are dropped. Step 3 sets the progress value to 4, so the
    // last step fills the bar.
    if (run != m_nRun || step < 0 || step >= static_cast<int>(m_readEdits.size()))
        return;
    m_readEdits[step]->setText(text);
    if (m_pProgress)
        m_pProgress->setValue(step + 1);
}

void CPosCtrlBase::OnReadAllEnded(int run)
{
    // The bar stays shown if a newer read-all has started since this run.
    if (run == m_nRun && m_pProgress)
        m_pProgress->setVisible(false);
}

// All three indexes go back to 0.
void ResetPosCtrlGlobals()
{
    g_PosCtrlFieldIndex = 0;
    g_InnerPosFieldIndex = 0;
    g_InnerPosPath = 0;
}
