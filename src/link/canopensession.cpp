/*
 * Runs a CANopen session over one adapter with a sender thread started by the constructor and a
 * receiver thread started only after a connect whose identity probe passes. Send queues jobs of
 * frames that SendLoop transmits in order, one frame gap apart, while ReceiveLoop polls both
 * channels. Both paths hand frames to List, which batches them into one queued call of the row
 * sink on the context object's thread. m_jobMutex and m_jobChanged are shared by the job queue,
 * Pause and both loops, so setting a stop flag and notifying wakes every wait. Shutdown, run by
 * the destructor, stops both threads before closing the device.
 */
#include "link/canopensession.h"

#include "core/outputlog.h"
#include "platform/clock.h"
#include "platform/handoff.h"
#include "platform/ui/messagebox.h"

#include <QMetaObject>

#include <chrono>
#include <system_error>

using platform::CanFrameRecord;

// These timings are atomics read again at each use, so changing one affects the next gap, probe or
// pause without a restart.
std::atomic<int> CanOpenSession::s_frameGapMs{3};
std::atomic<int> CanOpenSession::s_probeTimeoutMs{500};
std::atomic<int> CanOpenSession::s_initPauseMs{100};

namespace {

// Frames taken by one receive call.
constexpr unsigned long kProbeCapacity = 250;
constexpr unsigned long kWorkerCapacity = 200;
constexpr int kWorkerPollMs = 10;

void Box(const QString& text, ui::BoxIcon icon = ui::BoxIcon::Warning) { ui::ShowMessageBox(text, icon); }

// The program's own text, and on its own line what the adapter says (the interface and why).
QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

} // namespace

platform::CanInitConfig CanInitForBaud(int baudIndex)
{
    platform::CanInitConfig init;
    init.accCode = 0x80000008;
    init.accMask = 0xFFFFFFFF;
    init.filter = 0;
    init.mode = 0;
    // Baud indices 0 and 1 have their own timing values; any other index gets the default case.
    switch (baudIndex) {
    case 0: init.timing0 = 0x01; init.timing1 = 0x1C; break;
    case 1: init.timing0 = 0x00; init.timing1 = 0x1C; break;
    default: init.timing0 = 0x00; init.timing1 = 0x14; break;
    }
    return init;
}

// Rows waiting for the GUI thread; one posted flush at a time carries them all.
struct CanOpenSession::RowQueue {
    std::mutex mutex;
    std::vector<CanListEntry> pending;
    bool posted = false;
    QPointer<QObject> context;
    RowSink sink;
};

CanOpenSession::CanOpenSession(platform::CanAdapterConfig config, CanIdentity identity, QObject* context, RowSink sink)
    : m_adapter(std::make_unique<platform::CanAdapter>(std::move(config))), m_identity(identity),
      m_rows(std::make_shared<RowQueue>())
{
    m_rows->context = context;
    m_rows->sink = std::move(sink);
    // The sender thread starts at once and sleeps until a job arrives or Shutdown sets m_stop.
    m_sender = std::thread([this] { SendLoop(); });
}

CanOpenSession::~CanOpenSession() { Shutdown(); }

void CanOpenSession::Shutdown()
{
    // The stop flag is set before notifying, so the waits in Pause, SendLoop and ReceiveLoop all
    // see it. A second call is harmless because each join is guarded by joinable.
    m_stop = true;
    m_jobChanged.notify_all();
    StopReceiver();
    if (m_sender.joinable())
        m_sender.join();
    if (m_adapter)
        m_adapter->DeviceClose();
}

void CanOpenSession::List(std::vector<CanListEntry> entries)
{
    if (entries.empty())
        return;
    std::shared_ptr<RowQueue> q = m_rows;
    std::lock_guard<std::mutex> lock(q->mutex);
    q->pending.insert(q->pending.end(), entries.begin(), entries.end());
    // When a flush is already posted, the new rows ride on it. When the context object is gone,
    // rows pile up in pending and are never delivered.
    if (q->posted || !q->context)
        return;
    q->posted = true;
    std::weak_ptr<RowQueue> weak = q;
    platform::HandOffScope handOff;
    QMetaObject::invokeMethod(
        q->context.data(),
        [weak] {
            std::shared_ptr<RowQueue> rows = weak.lock();
            if (!rows)
                return;
            std::vector<CanListEntry> batch;
            {
                std::lock_guard<std::mutex> lock(rows->mutex);
                batch.swap(rows->pending);
                rows->posted = false;
            }
            if (rows->sink)
                rows->sink(batch);
        },
        Qt::QueuedConnection);
}

bool CanOpenSession::Pause(int ms)
{
    // A non-positive pause does not wait. In every case the result is false once Shutdown has set
    // m_stop, which lets callers abandon their work.
    if (ms <= 0)
        return !m_stop.load();
    std::unique_lock<std::mutex> lock(m_jobMutex);
    return !m_jobChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void CanOpenSession::Connect(const CanConnectSettings& settings)
{
    // The probe reads the replies itself; the worker of an earlier connect waits meanwhile.
    StopReceiver();
    m_deviceType = 4;
    m_deviceIndex = 0;
    platform::CanAdapter& can = *m_adapter;
    if (can.DeviceOpen() != 1) {
        Box(WithDetail(QStringLiteral("打开失败!"), can.LastError()));
        return;
    }
    const platform::CanInitConfig init = CanInitForBaud(settings.baudIndex);
    // Adapter kind 1 initialises and starts both channels; any other kind starts only the first.
    const int channels = settings.adapterKind == 1 ? 2 : 1;
    for (int ch = 0; ch < channels; ++ch) {
        const QString name = ch == 0 ? QStringLiteral("CAN1") : QStringLiteral("CAN2");
        if (can.ChannelInit(ch, init) != 1) {
            Box(WithDetail(QStringLiteral("初始化%1 失败!").arg(name), can.LastError()));
            return;
        }
        Pause(s_initPauseMs.load());
        if (can.ChannelStart(ch) != 1) {
            Box(WithDetail(QStringLiteral("启动%1 失败!").arg(name), can.LastError()));
            return;
        }
        if (!can.LastNote().isEmpty())
            OutputMessage(can.LastNote(), 1);
    }

    // Channel setting 1 probes on CAN2 and any other setting on CAN1. The node number is the
    // target index plus one.
    const int ch = settings.channel == 1 ? 1 : 0;
    const int node = settings.targetIndex + 1;
    // The probe frames go straight to the adapter rather than through the job queue, so they do
    // not wait behind queued jobs and are not listed as sent.
    for (const CanFrameRecord& f : BuildIdentityProbe(node)) {
        can.Transmit(ch, &f, 1);
        Pause(s_frameGapMs.load());
    }

    // The replies of the node, for at most the probe time.
    IdentityCheck check;
    std::vector<CanListEntry> heard;
    std::vector<CanFrameRecord> buffer(kProbeCapacity);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_probeTimeoutMs.load());
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The wait is clamped at zero, so after the deadline one last non-blocking receive runs
        // before the loop breaks. A negative count means the receive failed, and the connect is
        // abandoned.
        const long n = can.Receive(ch, buffer.data(), kProbeCapacity, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (n < 0) {
            Box(QStringLiteral("设备不支持!\n请确认目标ID"));
            can.DeviceClose();
            return;
        }
        const QTime now = QTime::currentTime();
        for (long i = 0; i < n; ++i)
            heard.push_back(CanListEntry{now, true, ch, buffer[static_cast<size_t>(i)]});
        CheckIdentityFrames(buffer.data(), n, node, m_identity, &check);
        // Replies build up in check across batches; the loop ends early once every sub-index has
        // been answered or refused.
        if (check.Complete() || left.count() <= 0)
            break;
    }
    // What the node said is shown in the list, whatever the outcome.
    List(std::move(heard));
    OutputMessage(DescribeIdentityCheck(check, node, m_identity), 1);

    if (!check.Passed()) {
        Box(QStringLiteral("设备不支持!\n请确认目标ID、波特率、驱动器型号"));
        can.DeviceClose();
        return;
    }
    Box(QStringLiteral("打开成功!\n启动CAN成功!"), ui::BoxIcon::Information);
    Pause(10);
    try {
        // The receiver starts only after a passed probe. A thread that cannot be created surfaces
        // as std::system_error from StartReceiver.
        StartReceiver();
    } catch (const std::system_error&) {
        Box(QStringLiteral("参数发送线程创建出错！"));
    }
}

void CanOpenSession::Close()
{
    // A result of 1 means success; any other result reports failure.
    if (m_adapter->DeviceClose() == 1)
        Box(QStringLiteral("关闭成功!"), ui::BoxIcon::Information);
    else
        Box(QStringLiteral("关闭失败！"));
}

void CanOpenSession::Send(int ch, std::vector<CanFrameRecord> frames, bool reportFailure)
{
    if (frames.empty())
        return;
    std::lock_guard<std::mutex> lock(m_jobMutex);
    // Jobs are kept first in, first out; notify_all wakes the sender, and also any Pause, whose
    // predicate ignores the queue.
    m_jobs.push_back(Job{ch, std::move(frames), reportFailure});
    m_jobChanged.notify_all();
}

bool CanOpenSession::WaitUntilSent(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_jobMutex);
    // True once the queue is empty and no job is in progress. m_sending is set under the same lock
    // as the pop, so there is never a moment where a job has left the queue but is not yet
    // counted.
    return m_jobChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return m_jobs.empty() && !m_sending; });
}

void CanOpenSession::SendLoop()
{
    platform::UseFineTimerSlack();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_jobMutex);
            m_jobChanged.wait(lock, [this] { return m_stop.load() || !m_jobs.empty(); });
            // On stop, jobs still queued are dropped unsent.
            if (m_stop.load())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_sending = true;
        }
        for (size_t i = 0; i < job.frames.size(); ++i) {
            // Every frame but the first waits one frame gap first; a stop during that wait
            // abandons the rest of the job.
            if (i > 0 && !Pause(s_frameGapMs.load()))
                break;
            const CanFrameRecord& f = job.frames[i];
            const long result = m_adapter->Transmit(job.channel, &f, 1);
            // A failed transmit ends the job. A result of -1 shows the device-not-open text and
            // any other failure shows the send error, but only when the job asked for reports.
            if (result < 1) {
                if (job.report)
                    Box(result == -1 ? QStringLiteral("失败-设备未打开\n") : QStringLiteral("发送错误\n"));
                break;
            }
            // Each frame is listed only after it has been transmitted, marked as sent rather than
            // received.
            List({CanListEntry{QTime::currentTime(), false, job.channel, f}});
        }
        std::lock_guard<std::mutex> lock(m_jobMutex);
        // Clearing m_sending and notifying is what releases WaitUntilSent.
        m_sending = false;
        m_jobChanged.notify_all();
    }
}

void CanOpenSession::StartReceiver()
{
    if (m_receiver.joinable())
        return;
    // Both flags are set before the thread starts so that the loop does not see a leftover stop
    // request and exit at once. If thread creation throws, m_receiving is reset before rethrowing.
    m_stopReceiver = false;
    m_receiving = true;
    try {
        m_receiver = std::thread([this] { ReceiveLoop(); });
    } catch (...) {
        m_receiving = false;
        throw;
    }
}

void CanOpenSession::StopReceiver()
{
    // The flag stays true until the next StartReceiver. Notifying cuts the receiver's poll wait
    // short, and the join is skipped when no receiver was started.
    m_stopReceiver = true;
    m_jobChanged.notify_all();
    if (m_receiver.joinable())
        m_receiver.join();
    m_receiving = false;
}

void CanOpenSession::ReceiveLoop()
{
    platform::UseFineTimerSlack();
    std::vector<CanFrameRecord> buffer(kWorkerCapacity);
    while (!m_stop.load() && !m_stopReceiver.load()) {
        std::vector<CanListEntry> entries;
        // Both channels are polled without waiting, whatever the adapter kind; a count of zero or
        // less, including an error, is skipped.
        for (int ch = 0; ch < 2; ++ch) {
            const long n = m_adapter->Receive(ch, buffer.data(), kWorkerCapacity, 0);
            if (n <= 0)
                continue;
            const QTime now = QTime::currentTime();
            for (long i = 0; i < n; ++i)
                entries.push_back(CanListEntry{now, true, ch, buffer[static_cast<size_t>(i)]});
        }
        // An empty batch is dropped by List. The wait then paces polling at kWorkerPollMs and ends
        // early on either stop flag.
        List(std::move(entries));
        std::unique_lock<std::mutex> lock(m_jobMutex);
        m_jobChanged.wait_for(lock, std::chrono::milliseconds(kWorkerPollMs),
                              [this] { return m_stop.load() || m_stopReceiver.load(); });
    }
}
