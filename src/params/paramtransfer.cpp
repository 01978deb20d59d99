#include "params/paramtransfer.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/linksession.h"
#include "link/portworkers.h"

#include <algorithm>

namespace {

// The worker's own stop flag; off a port worker (a caller of its own), the transfer's hold on the line.
bool StillRunning()
{
    if (const CPortWorker* worker = CPortWorker::Current())
        return worker->KeepRunning();
    LinkSession& link = LinkSession::Instance();
    return link.Port().IsOpen() && link.Holds(LineUser::Transfer);
}

// Waits the given seconds, ending early when the exchange is stopped or the port closes.
void PauseWhileRunning(double seconds)
{
    constexpr double kSlice = 0.02;
    while (seconds > 0 && StillRunning()) {
        const double step = std::min(seconds, kSlice);
        BusyWait(step);
        seconds -= step;
    }
}

// One write: the drive echoes the frame; a matching echo moves on to the next entry.
bool WriteEntry(const ParamTransferJob& job, const ParamEntry& e)
{
    LinkSession& link = LinkSession::Instance();
    const LinkRequest request = requests::Echoed(BuildWriteFrame(job.station, e.reg, e.value));
    OutputMessage(WriteLogLine(e.name, e.value), 2);
    const double wait = g_ReplyWaitSeconds.load();
    const ReplyMatch m = link.Exchange(request, wait);
    if (m.outcome == ReplyMatch::Matched)
        MirrorParamAdvance();
    BusyWait(wait);
    return m.outcome == ReplyMatch::Matched;
}

// One read; the value goes to the job's entry it was asked for. A reply that cannot be told to be
// this entry's is none: the entry is read again.
bool ReadEntry(const ParamTransferJob& job, const ParamEntry& e, int index)
{
    LinkSession& link = LinkSession::Instance();
    link.SetQuietWrites(false);
    const ReplyMatch m = link.Exchange(requests::ReadRegister(job.station, e.reg), 0.02);
    if (m.outcome != ReplyMatch::Matched) {
        BusyWait(0.02);
        return false;
    }
    MirrorParamAdvance();
    DeliverReadValue(m.value, index, e.reg);
    if (job.onValue)
        job.onValue(index, m.value);
    // Logged here, in line with the worker's own lines.
    OutputMessage(ReadLogLine(e.name, m.value), 2);
    BusyWait(0.02);
    return true;
}

// What a read can say of its rows: replies given up on and replies beyond those asked for, counted
// by the link since the read began.
struct ReplyDoubts {
    unsigned unaccounted = 0;
    unsigned surplus = 0;
};

ReplyDoubts CurrentDoubts() { return {g_SerialPort.UnaccountedReplies(), g_SerialPort.SurplusReplies()}; }

void Finish(const ParamTransferJob& job, const ReplyDoubts& atStart)
{
    QString last = TransferFinishLine(job.kind);
    if (job.kind == ParamTransferKind::Read) {
        // A surplus reply that came during the last wait counts too.
        if (g_SerialPort.IsOpen())
            g_SerialPort.DropStaleInput();
        const ReplyDoubts now = CurrentDoubts();
        // A reply given up on may still arrive, a surplus one may have come for a row before it:
        // either may have been taken for another row's.
        if (now.surplus != atStart.surplus)
            last = TransferSurplusLine();
        else if (now.unaccounted != atStart.unaccounted)
            last = TransferUnvouchedLine();
    }
    OutputMessage(TransferPortLine(g_ComPortNumber, g_StationNumber, g_BaudRate), 2);
    OutputMessage(TransferDateLine(QDateTime::currentDateTime()), 2);
    OutputMessage(last, 2);
    EndProgress();
    LinkSession::Instance().Release(LineUser::Transfer);
}

void Run(ParamTransferJob& job)
{
    const ReplyDoubts doubts = CurrentDoubts();
    if (!job.leadLine.isEmpty())
        OutputMessage(job.leadLine, 2);
    PauseWhileRunning(job.startPauseSeconds);
    const int count = static_cast<int>(job.entries.size());
    // The entry the transfer has reached: its own, moved on only by its own entry's reply.
    int index = 0;
    while (StillRunning() && index < count) {
        if (g_LinkType != 0) {
            // Nothing goes over another link; wait for it to come back or for the stop.
            BusyWait(0.02);
            continue;
        }
        BusyWait(0.01);
        const ParamEntry& entry = job.entries[static_cast<size_t>(index)];
        const bool answered = job.kind == ParamTransferKind::Write ? WriteEntry(job, entry) : ReadEntry(job, entry, index);
        if (answered)
            ++index;
        // No other worker runs beside this one.
        LinkSession& link = LinkSession::Instance();
        link.Release(LineUser::Scope);
        link.Release(LineUser::Monitor);
    }
    if (index >= count) {
        Finish(job, doubts);
        return;
    }
    // Stopped before the end: where, and what was not done.
    OutputMessage(TransferInterruptedLine(job.kind, job.entries[static_cast<size_t>(index)].name, count - index), 2);
}

} // namespace

void ParamTransferThread(ParamTransferJob& job)
{
    {
        CPortLease lease;
        Run(job);
    }
    if (job.onFinished)
        job.onFinished();
    job.finished = true;
}

QString TransferPortLine(int comPort, int station, int baud)
{
    return QStringLiteral("-------- 端口号：%1，  站号：%2，  波特率：%3，  奇偶校验：无，  数据位：8，  停止位：1 --------")
        .arg(comPort)
        .arg(station)
        .arg(baud);
}

QString TransferDateLine(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("--------") + QString::asprintf("%4d-%2d-%2d", d.year(), d.month(), d.day()) +
           QStringLiteral("--") + QString::asprintf("%2d: %2d: %2d", t.hour(), t.minute(), t.second()) +
           QStringLiteral("--------");
}

QString TransferUnvouchedLine()
{
    return QStringLiteral("========== 参数读取结束，但有应答未收到，读取值可能错位，请重新读取! ==========");
}

QString TransferSurplusLine()
{
    return QStringLiteral("========== 参数读取结束，但收到多余应答，读取值可能错位，请重新读取! ==========");
}

QString TransferInterruptedLine(ParamTransferKind kind, const QString& name, int left)
{
    return kind == ParamTransferKind::Write
               ? QStringLiteral("========== 参数写入在 %1 处中断，其余 %2 个参数未写入! ==========").arg(name).arg(left)
               : QStringLiteral("========== 参数读取在 %1 处中断，其余 %2 个参数未读取! ==========").arg(name).arg(left);
}

QString TransferFinishLine(ParamTransferKind kind)
{
    return kind == ParamTransferKind::Write ? QStringLiteral("========== 参数写入完毕! ==========")
                                            : QStringLiteral("========== 参数读取完毕! ==========");
}

QString WriteLogLine(const QString& name, int value)
{
    return QStringLiteral("写入：") + name + QStringLiteral("  >>  ") + QString::number(value);
}

QString ReadLogLine(const QString& name, int value)
{
    return QStringLiteral("读取：") + name + QStringLiteral("  <<  ") + QString::number(value);
}
