// The serial reply parser from memory: the first byte picks the reply kind (0x01, 0x02, 0x03,
// 0x06, 0x41 single/continuous, 0x42 single/continuous) and the way it is read (an exchange, or a
// send with the classic link-state parser); then up to four requests, each followed by pieces of
// input that arrive at virtual times, a hang-up possibly among them.
//
//   [kind] [budget] [limit] [station] [reg hi] [reg lo] then pieces: [ctl] [len] len bytes
//   ctl: bits 0..4 delay in 4 ms steps after the request; bit 5 the line hangs up after the piece;
//        bit 6 a new request goes out before the piece; bit 7 input before the request (stale)
#include "common/memoryserial.h"
#include "core/outputlog.h"
#include "core/programstate.h"
#include "fuzzinput.h"
#include "link/serialport.h"
#include "platform/ui/messagebox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

LinkRequest RequestFor(int kind, int channels, uint8_t station, uint16_t reg)
{
    switch (kind) {
    case 0: return requests::ReadOutputs(station);
    case 1: return requests::ReadInputs(station);
    case 2: return requests::ReadRegister(station, reg);
    case 3: return requests::WriteRegister(station, reg, static_cast<uint16_t>(reg * 7));
    case 4:
    case 5: {
        const int mode = kind == 5 ? 1 : 0;
        const uint8_t header[4] = {station, 0x41, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)};
        return requests::ScopeConfig(frames::WithCrc({station, 0x41, header[2], header[3], 0x00, 0x01}), mode,
                                     header);
    }
    case 6: return requests::ScopeData(0, station, reg, channels);
    default: return requests::ScopeData(1, station, 0, 2);
    }
}

void Setup()
{
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest&) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    using namespace std::chrono;
    FuzzInput in(data, size);
    const uint8_t sel = in.Byte();
    const int kind = sel & 7;
    const bool classic = (sel & 0x08) != 0;
    const int channels = 1 + ((sel >> 4) & 3);
    const bool logErrors = (sel & 0x40) != 0;
    const unsigned baud = (sel & 0x80) ? 9600 : 115200;

    ResetSerialPortGlobals();
    g_ReplyWaitBudgetMs = 5 + in.Byte();
    g_ErrorLimit = in.Byte() % 5;
    g_LogCheckErrors = logErrors ? 1 : 0;
    const uint8_t station = in.Byte();
    const uint16_t reg = in.Word();
    g_StationNumber = station;
    g_ScopeMode = kind == 5 || kind == 7 ? 1 : 0;
    g_ScopeChannelCount = kind == 7 ? 2 : channels;
    g_ScopeIndexStep = 1;
    SetScopeDataSink([](const int16_t*, int count, int) { Check(count == 4 || count == 8, "scope data count"); });

    testing_support::MemoryLink link(true, baud);
    Check(g_SerialPort.IsOpen(), "memory port open");
    const LinkRequest request = RequestFor(kind, channels, station, reg);
    const int budget = g_ReplyWaitBudgetMs.load();

    int sent = 0;
    auto exchange = [&] {
        const auto start = link.Clock().Elapsed();
        ReplyMatch m;
        if (classic) {
            g_SerialPort.Send(request);
            g_SerialPort.ReceiveReply();
        } else {
            m = g_SerialPort.Exchange(request, 0);
        }
        ++sent;
        // The wait is bounded: its budget, the line time, and ten more for late replies.
        const auto spent = link.Clock().Elapsed() - start;
        Check(spent <= milliseconds(12 * (budget + 25) + 50), "bounded wait");
        if (m.outcome == ReplyMatch::Matched) {
            const int need = ReplyLength(request.expect);
            const int shortest = request.expect.kind == ReplyKind::Data42Single ? 6 : need;
            // -1: a later read moved the reply out of the buffer.
            Check(m.position >= -1 && m.position + shortest <= SERIAL_RX_CAPACITY, "match inside the buffer");
        }
        Check(g_ErrorCount >= 0, "error count");
    };

    // Pieces before the first request go out with it; those after it arrive before the next.
    std::vector<testing_support::Arrival> answer;
    while (!in.Done() && sent < 4) {
        const uint8_t ctl = in.Byte();
        const testing_support::Bytes bytes = in.Bytes(in.Byte() % 64);
        const milliseconds delay(4 * (ctl & 0x1F));
        if (ctl & 0x80) {
            link.Port().Deliver(bytes, delay);
            continue;
        }
        answer.push_back({delay, bytes});
        if (ctl & 0x20)
            link.Port().HangUp(delay + milliseconds(1));
        if (ctl & 0x40) {
            link.Port().AnswerNextWrite(std::move(answer));
            answer.clear();
            exchange();
        }
    }
    if (sent < 4) {
        link.Port().AnswerNextWrite(std::move(answer));
        exchange();
    }
    Check(link.Port().Writes().size() <= static_cast<size_t>(sent), "one write per request");
    TakePendingOutput();
    return 0;
}
