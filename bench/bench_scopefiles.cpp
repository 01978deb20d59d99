// Waveform files of 4 channels end to end, as the user waits for them, against the C library
// doing the same with a file of its own:
//   export: the scope view's "导出数据" (the record shown written to a file, closed) against a
//           plain fprintf("%f %f") loop writing the same bytes to a file and fclose;
//   import: the view's "导入数据" of that file (read, checked, shown) and the file read into a
//           record alone, against fgets + strtod over the same file into time and value lists.
// The two sides run in turns, round by round (the order swapped every round); per case the
// min / median / max milliseconds of each side and of the ratio C library ÷ ours (above 1: ours
// is faster) are printed. The data window's fill of the record is timed beside them.
// Run it pinned as the goals are stated, on two cores:
//   taskset -c 0,1 build/bin/bench_scopefiles [rounds] [--points=N] [--dir=FOLDER]
// (defaults: 9 rounds, 1,000,000 points a channel, files in a temporary folder).
#include "benchcores.h"
#include "platform/ui/messagebox.h"
#include "scope/rvscopeview.h"
#include "scope/rvscopewatchview.h"
#include "scope/scopestate.h"
#include "scope/waveformfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The record the view shows: 4 channels of sines, as a single-mode run leaves them.
ScopeLists MakeRecord(std::size_t points)
{
    ScopeLists lists;
    for (int ch = 0; ch < 4; ++ch) {
        lists.Time[ch].reserve(points);
        lists.Value[ch].reserve(points);
        for (std::size_t i = 0; i < points; ++i)
            lists.Append(ch, i * 0.001, std::sin(i * 0.001 + ch) * 2999.123456);
    }
    return lists;
}

// ---- The C library's side ---------------------------------------------------------------------

// The same bytes as the view's export, with fprintf alone.
bool ExportWithFprintf(const char* path, const ScopeLists& lists, double xMin, double xMax, const double (&mx)[4],
                       const double (&mn)[4], const WaveformCheck& check)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "%u %u %u %u\r\r\n\r\r\n", check.a, check.b, check.c, check.d);
    std::fprintf(f, "%d %f %f\r\r\n", 4, xMax, xMin);
    for (int ch = 0; ch < 4; ++ch)
        std::fprintf(f, "%d %f %f\r\r\n", ch + 1, mx[ch], mn[ch]);
    const std::size_t n = lists.Time[0].size();
    std::fprintf(f, "%zu\r\r\n\r\r\n", n);
    for (int ch = 0; ch < 4; ++ch) {
        const double* t = lists.Time[ch].data();
        const double* v = lists.Value[ch].data();
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(f, "%f %f\r\r\n", t[i], v[i]);
        std::fputs("\r\r\n", f);
    }
    std::fputs("================================================", f);
    return std::fclose(f) == 0;
}

// The file through fgets: the header's lines for the channel and point counts, then every point
// line's two numbers through strtod into the lists of its channel.
bool ImportWithFgets(const char* path, ScopeLists& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out.Clear();
    char line[512];
    bool ok = std::fgets(line, sizeof line, f) && std::fgets(line, sizeof line, f) && std::fgets(line, sizeof line, f);
    const long channels = ok ? std::strtol(line, nullptr, 10) : 0;
    ok = ok && channels >= 1 && channels <= 4;
    for (long i = 0; ok && i < channels; ++i)
        ok = std::fgets(line, sizeof line, f) != nullptr;
    ok = ok && std::fgets(line, sizeof line, f);
    const unsigned long long count = ok ? std::strtoull(line, nullptr, 10) : 0;
    for (long ch = 0; ok && ch < channels; ++ch) {
        ok = std::fgets(line, sizeof line, f) != nullptr;  // the empty line before the block
        out.Time[ch].reserve(count);
        out.Value[ch].reserve(count);
        for (unsigned long long i = 0; ok && i < count; ++i) {
            ok = std::fgets(line, sizeof line, f) != nullptr;
            char* end = nullptr;
            const double t = std::strtod(line, &end);
            const double v = std::strtod(end, nullptr);
            out.Append(static_cast<int>(ch), t, v);
        }
    }
    std::fclose(f);
    return ok;
}

// ---- Cases ----------------------------------------------------------------------------------------

struct Side {
    const char* name;
    std::function<bool()> run;
};

struct Case {
    const char* name;
    Side ours;
    Side library;  // no run: timed alone
};

void PrintRow(const char* caseName, const char* side, const Spread& s)
{
    std::printf("%-28s %-34s %9.1f %9.1f %9.1f\n", caseName, side, s.min, s.median, s.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rounds = 9;
    std::size_t points = 1000000;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--points=", 0) == 0)
            points = static_cast<std::size_t>(std::max(1L, std::atol(a.c_str() + 9)));
        else if (a.rfind("--dir=", 0) == 0)
            folder = QString::fromStdString(a.substr(6));
        else if (a[0] != '-')
            rounds = std::max(1, std::atoi(a.c_str()));
    }
    QTemporaryDir temp(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_scopefiles-XXXXXX")
                                        : folder + QStringLiteral("/bench_scopefiles-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no folder for the files\n");
        return 1;
    }
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest& r) {
        if (r.text != WaveformSavedText())
            std::fprintf(stderr, "box: %s\n", r.text.toLocal8Bit().constData());
    });

    const ScopeLists record = MakeRecord(points);
    const double mx[4] = {2999.123456, 2999.123456, 2999.123456, 2999.123456};
    const double mn[4] = {-2999.123456, -2999.123456, -2999.123456, -2999.123456};
    const double xMax = points * 0.001;

    CRVScopeView view;
    view.resize(1000, 700);
    const auto showRecord = [&] {
        view.Record().Load(record);
        for (int ch = 0; ch < 4; ++ch) {
            g_CurveVisible[ch] = 1;
            view.Record().m_ChannelMax[ch] = mx[ch];
            view.Record().m_ChannelMin[ch] = mn[ch];
        }
        view.Record().SetXRange(0.0, xMax);
    };
    showRecord();

    const QString oursPath = temp.filePath(QStringLiteral("ours.dat"));
    const QString libraryPath = temp.filePath(QStringLiteral("library.dat"));
    const QByteArray libraryName = QFile::encodeName(libraryPath);

    // The check line is drawn at random by the view: the C library writes the one the view drew
    // last, so that both files hold the same bytes.
    WaveformCheck check{};
    const auto lastCheck = [&] {
        QFile f(oursPath);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> numbers = f.readLine().trimmed().split(' ');
            if (numbers.size() == 4)
                check = MakeWaveformCheck(numbers[0].toUInt(), numbers[1].toUInt());
        }
    };
    view.m_strExportPath = oursPath;
    if (!view.ExportWaveform())
        return 1;
    lastCheck();
    if (!ExportWithFprintf(libraryName.constData(), record, 0.0, xMax, mx, mn, check))
        return 1;
    {
        QFile a(oursPath), b(libraryPath);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) {
            std::fprintf(stderr, "the two exports differ: no comparison\n");
            return 1;
        }
    }
    const qint64 bytes = QFileInfo(oursPath).size();

    ScopeLists read;
    WaveformRecord loaded;
    CScopeDataModel model;
    const std::vector<Case> cases = {
        {"export (file closed)",
         {"view's export", [&] {
              view.m_strExportPath = oursPath;
              return view.ExportWaveform();
          }},
         {"fprintf(\"%f %f\") loop, fclose", [&] {
              return ExportWithFprintf(libraryName.constData(), record, 0.0, xMax, mx, mn, check);
          }}},
        {"import into the view",
         {"view's import (read, check, show)", [&] {
              view.m_strImportPath = libraryPath;
              return view.ImportWaveform();
          }},
         {"fgets + strtod", [&] { return ImportWithFgets(libraryName.constData(), read); }}},
        {"import (file to record)",
         {"LoadWaveformFile", [&] { return LoadWaveformFile(libraryPath, loaded, nullptr); }},
         {"fgets + strtod", [&] { return ImportWithFgets(libraryName.constData(), read); }}},
        {"data window fill",
         {"fill + first screen of cells", [&] {
              model.Fill(view.Record().Display());
              for (int row = 0; row < 40; ++row)
                  for (int c = 0; c < 6; ++c)
                      (void)model.data(model.index(row, c));
              return model.rowCount() > 0;
          }},
         {nullptr, {}}},
    };

    std::printf("waveform files, 4 channels x %zu points, %lld bytes, %d interleaved rounds, ms\n", points,
                static_cast<long long>(bytes), rounds);
    std::printf("%-28s %-34s %9s %9s %9s\n", "case", "side", "min", "median", "max");
    for (const Case& c : cases) {
        std::vector<double> oursTimes, libraryTimes, ratios;
        for (int r = 0; r < rounds; ++r) {
            double ours = 0, library = 0;
            const auto timeOurs = [&] {
                const auto start = Clock::now();
                if (!c.ours.run())
                    std::fprintf(stderr, "%s: ours failed\n", c.name);
                ours = Milliseconds(start);
            };
            const auto timeLibrary = [&] {
                const auto start = Clock::now();
                if (!c.library.run())
                    std::fprintf(stderr, "%s: the C library's side failed\n", c.name);
                library = Milliseconds(start);
            };
            if (!c.library.run) {
                timeOurs();
            } else if (r % 2 == 0) {
                timeOurs();
                timeLibrary();
            } else {
                timeLibrary();
                timeOurs();
            }
            oursTimes.push_back(ours);
            if (c.library.run) {
                libraryTimes.push_back(library);
                ratios.push_back(library / ours);
            }
        }
        PrintRow(c.name, c.ours.name, SpreadOf(oursTimes));
        if (c.library.run) {
            PrintRow("", c.library.name, SpreadOf(libraryTimes));
            const Spread q = SpreadOf(ratios);
            std::printf("%-28s %-34s %9.2f %9.2f %9.2f\n", "", "ratio C library / ours", q.min, q.median, q.max);
        }
        std::fflush(stdout);
        // The next case starts from the record as exported.
        showRecord();
    }
    return 0;
}
