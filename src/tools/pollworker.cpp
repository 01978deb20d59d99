/*
 * Starts poll runs on a port worker and provides the per-read helpers that the monitor loops call
 * from the worker thread. Start numbers each run and wraps the body. After poll returns, the
 * wrapper releases the line, classifies the end and passes both to ended. PollRegister and PollIo
 * each make one bounded exchange per read. MonitorLinkReady is the GUI-side check made before a
 * start.
 */
#include "tools/pollworker.h"

#include "core/outputlog.h"

#include <chrono>
#include <thread>

bool CPollWorker::Start(Body body)
{
    // The port worker waits for a previous run that was told to stop.
    const int run = ++m_nRun;
    // The run number and user are captured by value, so the worker never reads m_nRun while a
    // later start changes it.
    const LineUser user = m_worker.User();
    return m_worker.Start([run, user, body = std::move(body)] {
        if (body.poll)
            body.poll(run);
        LinkSession& link = LinkSession::Instance();
        // A release that succeeds makes the end PortClosed. A refused release counts as a stop,
        // which StoppedByFailure then splits into Failed or Stopped.
        const bool stopped = !link.Release(user);
        const RunEnd end = !stopped                        ? RunEnd::PortClosed
                           : link.StoppedByFailure(user) ? RunEnd::Failed
                                                         : RunEnd::Stopped;
        if (body.ended)
            body.ended(run, end);
    });
}

namespace tools {

void EndQuietRun(bool quietBefore) { LinkSession::Instance().SetQuietWrites(quietBefore); }

void PauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::optional<int16_t> PollRegister(const LinkRequest& request, int pauseMs, const CPollWorker& worker)
{
    // Only this request's own reply gives a value: not one that may be another's (Ambiguous).
    const ReplyMatch m = LinkSession::Instance().Exchange(request, pauseMs / 1000.0);
    if (m.outcome != ReplyMatch::Matched)
        return std::nullopt;
    // The mirrors are skipped once a stop has been requested, but the value is still returned to
    // the caller.
    if (!worker.StopRequested()) {
        MirrorParamAdvance();
        MirrorMonitorValue(m.value);
    }
    return m.value;
}

namespace {

// One status read; false when it failed.
bool PollBits(const LinkRequest& request, int pauseMs, uint8_t& bits)
{
    const ReplyMatch m = LinkSession::Instance().Exchange(request, pauseMs / 1000.0);
    if (m.outcome != ReplyMatch::Matched)
        return false;
    MirrorIoBits(request.expect.kind, m.bits);
    // The outputs reply keeps only its low four bits, so 0xF3 becomes 0x03; input bits pass
    // through whole. The mirror receives the unmasked bits.
    bits = request.expect.kind == ReplyKind::Outputs01 ? static_cast<uint8_t>(m.bits & 0x0F) : m.bits;
    return true;
}

} // namespace

bool PollIo(uint8_t station, int pauseMs, IoPoll& io, const CPollWorker& worker)
{
    io.inputsFailed = !PollBits(requests::ReadInputs(station), pauseMs, io.inputs);
    // If the stop lands after the inputs read, the outputs read is skipped. The outputs bits and
    // outputsFailed then keep their values from the previous poll.
    if (!worker.KeepPolling())
        return false;
    io.outputsFailed = !PollBits(requests::ReadOutputs(station), pauseMs, io.outputs);
    return true;
}

bool MonitorLinkReady()
{
    // Link type 0 is serial. Every other type is refused, but only type 1 that is not connected
    // gets a message.
    if (g_LinkType != 0) {
        if (g_LinkType == 1 && g_EthernetConnected != 1) {
            SelectOutputTab(0);
            OutputMessage(QStringLiteral("========== 以太网连接有误，请检查线路和设置！=========="), 1);
        }
        return false;
    }
    if (g_SerialConnected != 1) {
        SelectOutputTab(0);
        OutputMessage(QStringLiteral("========== 串口连接有误，请检查线路和设置！=========="), 1);
        return false;
    }
    return true;
}

} // namespace tools
