// The waveform file reader on any text. What it accepts must survive the writer: written again
// and read back, the record gives the same text.
#include "scope/waveformfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Values the writer's six decimals keep exactly through a second round.
bool Representable(const WaveformRecord& r)
{
    auto small = [](double v) { return std::fabs(v) < 1e9; };
    if (!small(r.xMax) || !small(r.xMin))
        return false;
    for (int ch = 0; ch < 4; ++ch) {
        if (!r.present[ch])
            continue;
        if (!small(r.max[ch]) || !small(r.min[ch]))
            return false;
        for (double v : r.lists.Time[ch])
            if (!small(v))
                return false;
        for (double v : r.lists.Value[ch])
            if (!small(v))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveformRecord record;
    QString message;
    if (!ParseWaveform(std::string_view(reinterpret_cast<const char*>(data), size), record, &message)) {
        if (message.isEmpty())
            std::abort();  // a refusal says why
        return 0;
    }
    const int channels = record.ChannelCount();
    if (channels < 1 || channels > 4)
        std::abort();
    if (!Representable(record))
        return 0;
    const WaveformCheck check = MakeWaveformCheck(12345, 54321);
    const std::string first = FormatWaveform(record, check);
    WaveformRecord again;
    if (first.empty() || !ParseWaveform(first, again, &message)) {
        std::fprintf(stderr, "written record not readable: %s\n", message.toUtf8().constData());
        std::abort();
    }
    if (FormatWaveform(again, check) != first)
        std::abort();
    return 0;
}
