// Cost of one 0x06 exchange (send, wait for the echo, parse) with the drive simulator over a
// pseudo-terminal: wall time and the calling thread's CPU time per exchange. A link that waits
// without spinning shows a CPU time far below its wall time.
#include "benchmain.h"
#include "link/linksession.h"
#include "drivesim.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

void BM_WriteExchange(benchmark::State& state)
{
    sim::DriveSim drive(1);
    if (!drive.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    setenv("CORVANE_COM49", drive.SlavePath().c_str(), 1);
    if (!g_SerialPort.OpenComPort(49, static_cast<unsigned>(state.range(0)), 'N', 8, 1)) {
        state.SkipWithError("open failed");
        return;
    }
    g_StationNumber = 1;
    LinkSession::Instance().LimitBadReplies(1000);
    uint8_t frame[8] = {0x01, 0x06, 0x00, 0x20, 0x00, 0x00};
    int64_t failures = 0;
    uint16_t value = 0;
    for (auto _ : state) {
        frame[4] = static_cast<uint8_t>(value >> 8);
        frame[5] = static_cast<uint8_t>(value & 0xFF);
        AppendCRC16(frame, 6);
        g_LastFunctionCode = 0x06;
        std::copy(std::begin(frame), std::end(frame), g_ExpectedReply);
        g_SerialPort.SendFrame(frame, 8);
        g_SerialPort.ReceiveReply();
        failures += g_ReplyPending.load();
        ++value;
    }
    state.counters["failed"] = static_cast<double>(failures);
    g_SerialPort.CloseComPort();
    drive.Stop();
}
BENCHMARK(BM_WriteExchange)->Arg(115200)->Arg(9600)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return RunLinkBenchmarks(argc, argv); }
