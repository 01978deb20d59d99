#pragma once
// The parameter transfer worker: one request per pass for the entry the reply parser has reached,
// until every entry has been answered, the exchange is stopped or the port closes.
#include "params/paramtables.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

enum class ParamTransferKind { Write, Read };

// One transfer: its entries are fixed when it starts and only read while it runs.
struct ParamTransferJob {
    ParamTransferKind kind = ParamTransferKind::Write;
    std::vector<ParamEntry> entries;
    uint8_t station = 1;
    // Pause before the first frame (seconds).
    double startPauseSeconds = 1.0;
    // A line for output tab 2 that the worker writes first, before the pause (none when empty).
    QString leadLine;
    // Set when the worker has returned (after onFinished).
    std::atomic<bool> finished{false};
    // Called on the worker's thread as its last step, whatever ended it.
    std::function<void()> onFinished;
    // A read's value, called on the worker's thread for the entry it belongs to.
    std::function<void(int entryIndex, int value)> onValue;
};

// The worker. Expects the link state a transfer starts from (CParamTransferRunner::PrepareLinkState)
// and the line claimed for the transfer; runs until the port worker it runs on is told to stop
// (off a port worker: until the transfer no longer holds the line). Holds a port lease while it
// runs. Per pass: waits 0.01 s, exchanges the request of the entry it has reached (frames handed
// over go out first; a write is logged), waits again (write: g_ReplyWaitSeconds each time; read:
// 0.02 s), and moves on when the reply was the entry's. After the last entry it writes the port
// line, the date line and the finish line to output tab 2, sets g_ProgressCount to -1 and gives
// the line back. A stopped exchange or a closed port ends it with the line that says where it
// stopped and how many entries were not done.
void ParamTransferThread(ParamTransferJob& job);

// Lines of output tab 2 at the end of a transfer.
QString TransferPortLine(int comPort, int station, int baud);
QString TransferDateLine(const QDateTime& when);
QString TransferFinishLine(ParamTransferKind kind);
// The line of a transfer stopped at entry name with left entries not done (that one among them).
QString TransferInterruptedLine(ParamTransferKind kind, const QString& name, int left);
// The last line of a read during which a reply never came: its rows cannot be vouched for.
QString TransferUnvouchedLine();
// The last line of a read during which more replies came than were asked for: neither.
QString TransferSurplusLine();
// "写入：" + name + "  >>  " + value and "读取：" + name + "  <<  " + value.
QString WriteLogLine(const QString& name, int value);
QString ReadLogLine(const QString& name, int value);
