// Waveform files of 4 × 1,000,000 points: writing and parsing the text against the same work done
// with the C library alone (snprintf "%f", strtod); and the data window's fill of 1,000,000 rows
// with the first screen of cells formatted.
#include "benchmain.h"
#include "scope/rvscopewatchview.h"
#include "scope/waveformfile.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kPoints = 1000000;

const WaveformRecord& Record()
{
    static const WaveformRecord r = [] {
        WaveformRecord w;
        w.xMax = kPoints * 0.001;
        for (int ch = 0; ch < 4; ++ch) {
            w.present[ch] = true;
            w.max[ch] = 3000;
            w.min[ch] = -3000;
            w.lists.Time[ch].reserve(kPoints);
            w.lists.Value[ch].reserve(kPoints);
            for (std::size_t i = 0; i < kPoints; ++i)
                w.lists.Append(ch, i * 0.001, std::sin(i * 0.001 + ch) * 2999.123456);
        }
        return w;
    }();
    return r;
}

const std::string& Text()
{
    static const std::string text = FormatWaveform(Record(), MakeWaveformCheck(12345, 678));
    return text;
}

void BM_ExportText(benchmark::State& state)
{
    const WaveformRecord& r = Record();
    for (auto _ : state) {
        std::string text = FormatWaveform(r, MakeWaveformCheck(12345, 678));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

void BM_ExportWithSnprintf(benchmark::State& state)
{
    const WaveformRecord& r = Record();
    for (auto _ : state) {
        std::string text;
        text.reserve(Text().size());
        char line[128];
        for (int ch = 0; ch < 4; ++ch)
            for (std::size_t i = 0; i < kPoints; ++i) {
                const int n = std::snprintf(line, sizeof line, "%f %f\r\r\n", r.lists.Time[ch][i], r.lists.Value[ch][i]);
                text.append(line, static_cast<std::size_t>(n));
            }
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ExportWithSnprintf)->Unit(benchmark::kMillisecond);

void BM_ImportText(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        WaveformRecord r;
        if (!ParseWaveform(text, r, nullptr))
            state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(r.lists.Value[3].data());
    }
}
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond);

void BM_ImportWithStrtod(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        std::vector<double> t;
        std::vector<double> v;
        t.reserve(4 * kPoints);
        v.reserve(4 * kPoints);
        const char* p = text.c_str();
        while (*p) {
            const char* eol = std::strchr(p, '\n');
            char* end = nullptr;
            const double a = std::strtod(p, &end);
            if (end != p && *end == ' ') {
                const double b = std::strtod(end + 1, &end);
                t.push_back(a);
                v.push_back(b);
            }
            if (!eol)
                break;
            p = eol + 1;
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ImportWithStrtod)->Unit(benchmark::kMillisecond);

void BM_DataWindowFill(benchmark::State& state)
{
    ScopeLists lists;
    for (int ch = 0; ch < 4; ++ch) {
        lists.Time[ch] = Record().lists.Time[ch];
        lists.Value[ch] = Record().lists.Value[ch];
    }
    CScopeDataModel model;
    for (auto _ : state) {
        model.Fill(lists);
        for (int row = 0; row < 40; ++row)
            for (int c = 0; c < 6; ++c)
                benchmark::DoNotOptimize(model.data(model.index(row, c)));
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_DataWindowFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunLinkBenchmarks(argc, argv); }
