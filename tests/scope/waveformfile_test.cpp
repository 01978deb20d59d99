// Waveform files: the exact layout, the round trip of the view's record under any locale, and
// files that are refused with the record left as it was.
#include "scope/rvscopeview.h"
#include "link/linksession.h"
#include "scope/waveformfile.h"
#include "common/specialnodes.h"
#include "common/unwrittenfifo.h"
#include "core/programstate.h"
#include "link/serialport.h"
#include "platform/files/regularfile.h"
#include "platform/ui/messagebox.h"
#include "scopetestutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <clocale>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace scopetest;

namespace {

// A one-channel file written by hand with CR CR LF line ends. It holds the check line of four
// numbers, an empty line, the channel count with the x maximum and minimum, and one line per
// channel (number from 1, maximum, minimum). Then come the point count, an empty line, the points
// as time and value, an empty line, and a closing line of 48 '=' without a line end. That is
// 27+22+22+4+3+60+3+48 = 189 bytes.
constexpr const char* kHandMade =
    "12345 678 95229 16677\r\r\n\r\r\n1 0.002000 0.000000\r\r\n1 3.000000 1.000000\r\r\n3\r\r\n\r\r\n"
    "0.000000 1.000000\r\r\n0.001000 3.000000\r\r\n0.002000 2.000000\r\r\n\r\r\n"
    "================================================";

// Reads raw bytes with the CRs kept. A file that cannot be opened gives the same empty string as
// an empty file.
std::string Slurp(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Writes the bytes without text-mode translation, so the line ends reach the disk as given. The
// ASSERT only leaves Spit, so the caller carries on.
void Spit(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Sets LC_NUMERIC to a German locale for its lifetime. Without an installed one it is compiled
// from the system's locale sources into a folder of its own (LOCPATH only while loading it).
class GermanNumbers {
public:
    // Only LC_NUMERIC changes. An installed German locale is tried under both spellings before one
    // is built.
    GermanNumbers()
    {
        // Copied into a std::string because the pointer setlocale returns may be overwritten by
        // later calls.
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                m_active = true;
                return;
            }
        // Static, so the locale is compiled at most once per process and every later instance
        // reuses the folder. A failed build stays failed.
        static QTemporaryDir built;
        static const bool ok = built.isValid() &&
                               QProcess::execute(QStringLiteral("localedef"),
                                                 {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), built.filePath(QStringLiteral("de_DE.UTF-8"))}) == 0;
        if (!ok)
            return;
        // LOCPATH is set only around the one setlocale call and then restored or unset, so later
        // lookups and child processes see the environment as before.
        const QByteArray previous = qgetenv("LOCPATH");
        const bool had = qEnvironmentVariableIsSet("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(built.path()));
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (had)
            qputenv("LOCPATH", previous);
        else
            qunsetenv("LOCPATH");
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool Active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

// Fixture for exports and imports through a sized view. Message boxes are collected into boxes
// instead of shown, and the scope's line is released so imports are not refused as during a run.
// TearDown restores the handler, the line and the channel count, which an import changes.
class WaveformView : public ScopeTest {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previous = ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& r) { boxes << r.text; });
        view.resize(1000, 700);
        LinkSession::Instance().Release(LineUser::Scope);
    }
    void TearDown() override
    {
        ui::SetMessageBoxHandler(previous);
        LinkSession::Instance().Release(LineUser::Scope);
        g_ScopeChannelCount = 1;
        ScopeTest::TearDown();
    }
    // A record the way a run leaves it: channels with n points of a known waveform.
    void Record(std::initializer_list<int> channels, int n, double period = 0.001)
    {
        // The sine values carry many decimals, so six-decimal rounding in the file is exercised.
        // The extremes are set by hand, apart from the points, so a test can tell stored extremes
        // from computed ones.
        view.BeginRecord(MakeRun(0, channels, period));
        for (int ch : channels) {
            for (int i = 0; i < n; ++i)
                view.Record().AddPoint(ch, i * period, std::sin(i * 0.01 + ch) * 1234.5678 + ch * 0.25);
            view.Record().m_ChannelMax[ch] = 1234.75 + ch;
            view.Record().m_ChannelMin[ch] = -0.5 - ch;
        }
        view.Record().SetXRange(0.0, n * period);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    ui::MessageBoxHandler previous;
    QStringList boxes;
    CRVScopeView view;
};

// Formats like the file, with six decimals, under the current locale. A German locale gives a
// comma on both sides of a comparison, so values still compare equal.
std::string Fixed6(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

} // namespace

// ---- Layout --------------------------------------------------------------------------------------

TEST(WaveformFile, TheCheckRuleDerivesTheThirdAndFourthNumbers)
{
    // The pair 12345, 678 gives the check line of kHandMade. For random pairs, recomputing from
    // the first two numbers must give the same third and fourth, so a check is fully set by a and
    // b.
    const WaveformCheck c = MakeWaveformCheck(12345, 678);
    EXPECT_EQ(c.c, 95229u);
    EXPECT_EQ(c.d, 16677u);
    for (int i = 0; i < 20; ++i) {
        const WaveformCheck r = RandomWaveformCheck();
        EXPECT_GE(r.a, 1000u);
        EXPECT_LE(r.b, 99999u);
        const WaveformCheck again = MakeWaveformCheck(r.a, r.b);
        EXPECT_EQ(again.c, r.c);
        EXPECT_EQ(again.d, r.d);
    }
}

// The closing line has no line end, which is why the text is exactly 189 bytes.
TEST(WaveformFile, OneChannelIsWrittenByteForByte)
{
    WaveformRecord r;
    r.xMax = 0.002;
    r.xMin = 0.0;
    r.present[0] = true;
    r.max[0] = 3;
    r.min[0] = 1;
    r.lists.Append(0, 0.0, 1.0);
    r.lists.Append(0, 0.001, 3.0);
    r.lists.Append(0, 0.002, 2.0);
    const std::string text = FormatWaveform(r, MakeWaveformCheck(12345, 678));
    EXPECT_EQ(text, kHandMade);
    EXPECT_EQ(text.size(), 189u);
}

TEST(WaveformFile, TheHandMadeFileIsReadExactly)
{
    WaveformRecord r;
    QString message;
    ASSERT_TRUE(ParseWaveform(kHandMade, r, &message)) << message.toStdString();
    EXPECT_EQ(r.ChannelCount(), 1);
    EXPECT_TRUE(r.present[0]);
    EXPECT_DOUBLE_EQ(r.xMax, 0.002);
    EXPECT_DOUBLE_EQ(r.xMin, 0.0);
    EXPECT_DOUBLE_EQ(r.max[0], 3.0);
    EXPECT_DOUBLE_EQ(r.min[0], 1.0);
    EXPECT_EQ(r.lists.Time[0], (std::vector<double>{0.0, 0.001, 0.002}));
    EXPECT_EQ(r.lists.Value[0], (std::vector<double>{1.0, 3.0, 2.0}));
    for (int ch = 1; ch < 4; ++ch)
        EXPECT_TRUE(r.lists.Time[ch].empty());
}

// Lines = line ends + 1. The header has 6 lines (check, empty, count line, two channel lines,
// point count). Each channel adds an empty line and 2048 points, then an empty line and the
// closing line follow: 6 + 2×2049 + 2 = 4106.
TEST(WaveformFile, TwoChannelsOf2048PointsTake4106Lines)
{
    WaveformRecord r;
    r.xMax = 2.048;
    for (int ch : {0, 2}) {
        r.present[ch] = true;
        for (int i = 0; i < 2048; ++i)
            r.lists.Append(ch, i * 0.001, i);
    }
    const std::string text = FormatWaveform(r, MakeWaveformCheck(1000, 1000));
    std::size_t lines = 1;
    for (std::size_t p = text.find("\r\r\n"); p != std::string::npos; p = text.find("\r\r\n", p + 3))
        ++lines;
    EXPECT_EQ(lines, 4106u);
    EXPECT_NE(text.find("\r\r\n\r\r\n2 2.048000 0.000000\r\r\n1 0.000000 0.000000\r\r\n"
                        "3 0.000000 0.000000\r\r\n2048\r\r\n\r\r\n0.000000 0.000000\r\r\n"),
              std::string::npos);
}

// Only channels 1 and 3 hold points, so two are present. The file has a single point count, so
// channel 1's five points are cut to the three of channel 3.
TEST(WaveformFile, ChannelsOfUnequalLengthAreWrittenWithTheCountOfTheShortest)
{
    ScopeLists display;
    for (int i = 0; i < 5; ++i)
        display.Append(1, i, i);
    for (int i = 0; i < 3; ++i)
        display.Append(3, i, -i);
    const double mx[4] = {0, 4, 0, 0};
    const double mn[4] = {0, 0, 0, -2};
    const WaveformRecord r = WaveformFromDisplay(display, 0, 5, mx, mn);
    EXPECT_EQ(r.ChannelCount(), 2);
    WaveformRecord back;
    QString message;
    ASSERT_TRUE(ParseWaveform(FormatWaveform(r, RandomWaveformCheck()), back, &message)) << message.toStdString();
    EXPECT_EQ(back.lists.Time[1].size(), 3u);
    EXPECT_EQ(back.lists.Value[3], (std::vector<double>{0, -1, -2}));
}

TEST(WaveformFile, NumbersAreWrittenAndReadInTheCLocaleUnderAGermanDesktop)
{
    GermanNumbers german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale installed";
    // Proves the locale really formats with a comma, so the dots expected in the file show the
    // format ignores LC_NUMERIC. -1234.125 is exact in binary and in six decimals.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the locale really is in effect
    WaveformRecord r;
    r.xMax = 0.5;
    r.present[1] = true;
    r.max[1] = 12.75;
    r.min[1] = -3.5;
    r.lists.Append(1, 0.25, -1234.125);
    const std::string text = FormatWaveform(r, MakeWaveformCheck(2000, 3000));
    EXPECT_NE(text.find("1 0.500000 0.000000\r\r\n2 12.750000 -3.500000\r\r\n1\r\r\n\r\r\n0.250000 -1234.125000"),
              std::string::npos);
    WaveformRecord back;
    QString message;
    ASSERT_TRUE(ParseWaveform(text, back, &message)) << message.toStdString();
    EXPECT_DOUBLE_EQ(back.max[1], 12.75);
    EXPECT_DOUBLE_EQ(back.min[1], -3.5);
    EXPECT_DOUBLE_EQ(back.lists.Value[1][0], -1234.125);
}

// Nothing to write gives empty text, even with a channel marked present, and so does a default
// record.
TEST(WaveformFile, ARecordWithoutPointsGivesNoText)
{
    WaveformRecord r;
    r.present[0] = true;  // a channel line but no points
    EXPECT_TRUE(FormatWaveform(r, RandomWaveformCheck()).empty());
    EXPECT_TRUE(FormatWaveform(WaveformRecord{}, RandomWaveformCheck()).empty());
}

// ---- Refused files -------------------------------------------------------------------------------

struct BadFile {
    const char* name;
    std::string text;
    bool checkMessage;  // the check-line message rather than a layout message
};

// from must occur in s: if it is absent, find returns npos and std::string::replace throws
// std::out_of_range.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    s.replace(s.find(from), from.size(), to);
    return s;
}

// Each case changes kHandMade at one place. Only the empty text and the faults in the check line
// expect the check message. Truncated keeps 120 bytes, two characters into the third point, and
// NoClosingLine removes exactly the 48 '='.
std::vector<BadFile> BadFiles()
{
    const std::string good = kHandMade;
    return {
        {"Empty", "", true},
        {"FirstLineChanged", Replace(good, "12345 678", "12346 678"), true},
        {"CheckNotNumbers", Replace(good, "12345 678 95229 16677", "a b c d"), true},
        {"CheckFiveNumbers", Replace(good, "16677", "16677 1"), true},
        {"SevenChannels", Replace(good, "\r\r\n1 0.002000", "\r\r\n7 0.002000"), false},
        {"NoChannels", Replace(good, "\r\r\n1 0.002000", "\r\r\n0 0.002000"), false},
        {"ChannelNine", Replace(good, "\r\r\n1 3.000000", "\r\r\n9 3.000000"), false},
        {"HugeCount", Replace(good, "\r\r\n3\r\r\n", "\r\r\n1000000000\r\r\n"), false},
        {"CountBeyondTheFile", Replace(good, "\r\r\n3\r\r\n", "\r\r\n40\r\r\n"), false},
        {"ZeroCount", Replace(good, "\r\r\n3\r\r\n", "\r\r\n0\r\r\n"), false},
        {"ShortBlock", Replace(good, "0.002000 2.000000\r\r\n", ""), false},
        {"GarbledPoint", Replace(good, "0.001000 3.000000", "0.001000 3,000000"), false},
        {"PointNotFinite", Replace(good, "0.001000 3.000000", "0.001000 nan"), false},
        {"ThreeNumbersInAPoint", Replace(good, "0.001000 3.000000", "0.001000 3.000000 1"), false},
        {"Truncated", good.substr(0, 120), false},
        {"NoClosingLine", good.substr(0, good.size() - 48), false},
        {"TrailingGarbage", good + "\r\r\nmore", false},
        {"LongLine", Replace(good, "0.001000 3.000000", "0.001000 " + std::string(400, '3')), false},
    };
}

class WaveformBadFile : public ::testing::TestWithParam<BadFile> {};

// Any refusal must give a message, and that message is the check text exactly when the case is
// marked checkMessage.
TEST_P(WaveformBadFile, IsRefusedWithAMessage)
{
    WaveformRecord r;
    QString message;
    EXPECT_FALSE(ParseWaveform(GetParam().text, r, &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(message == WaveformBadCheckText(), GetParam().checkMessage) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WaveformFile, WaveformBadFile, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Through the view ------------------------------------------------------------------------------

struct RoundTrip {
    const char* name;
    int mode;
    std::vector<int> channels;
    int points;
};

class WaveformRoundTrip : public WaveformView, public ::testing::WithParamInterface<RoundTrip> {};

// The 0.0000004 offset lies below the file's six decimals, so what comes back is the rounded
// value. Points are therefore compared with Display() read after the export and through Fixed6,
// not with the appended numbers.
TEST_P(WaveformRoundTrip, GivesBackThePointsRangesAndChannels)
{
    const RoundTrip& p = GetParam();
    view.BeginRecord(MakeRun(p.mode, {}, 0.004));
    ScopeLists lists;
    for (int ch : p.channels)
        for (int i = 0; i < p.points; ++i)
            lists.Append(ch, i * 0.004 + 0.0000004, std::cos(i * 0.05) * 987.654321 - ch);
    view.Record().Load(lists);
    for (int ch : p.channels) {
        view.Record().m_ChannelMax[ch] = 990.125 - ch;
        view.Record().m_ChannelMin[ch] = -0.75 - ch;
    }
    view.Record().SetXRange(0.0, p.points * 0.004);
    const double xMin = view.Record().m_XMin;
    const double xMax = view.Record().m_XMax;

    view.m_strExportPath = Path("record.dat");
    ASSERT_TRUE(view.ExportWaveform());
    EXPECT_EQ(boxes, QStringList{WaveformSavedText()});
    const ScopeLists written = view.Record().Display();

    // Something else on screen, then the file comes back.
    view.BeginRecord(MakeRun(0, {0, 1, 2, 3}));
    for (int ch = 0; ch < 4; ++ch)
        view.Record().AddPoint(ch, 9, 9);
    view.m_strImportPath = view.m_strExportPath;
    ASSERT_TRUE(view.ImportWaveform());

    EXPECT_EQ(g_ScopeChannelCount.load(), static_cast<int>(p.channels.size()));
    EXPECT_DOUBLE_EQ(view.Record().m_XMin, xMin);
    EXPECT_DOUBLE_EQ(view.Record().m_XMax, xMax);
    // The import also sets m_XMaxSaved to the file's x maximum.
    EXPECT_DOUBLE_EQ(view.Record().m_XMaxSaved, xMax);
    for (int ch = 0; ch < 4; ++ch) {
        const bool in = std::find(p.channels.begin(), p.channels.end(), ch) != p.channels.end();
        EXPECT_EQ(g_CurveVisible[ch].load(), in ? 1 : 0) << ch;
        ASSERT_EQ(view.Record().Display().Time[ch].size(), in ? written.Time[ch].size() : 0u) << ch;
        // Full and Display hold the same points after an import, so the view is not zoomed.
        EXPECT_EQ(view.Record().Full().Time[ch].size(), view.Record().Display().Time[ch].size());
        for (std::size_t i = 0; i < view.Record().Display().Time[ch].size(); ++i) {
            ASSERT_EQ(Fixed6(view.Record().Display().Time[ch][i]), Fixed6(written.Time[ch][i])) << ch << " " << i;
            ASSERT_EQ(Fixed6(view.Record().Display().Value[ch][i]), Fixed6(written.Value[ch][i])) << ch << " " << i;
        }
        if (in) {
            EXPECT_DOUBLE_EQ(view.Record().m_ChannelMax[ch], 990.125 - ch);
            EXPECT_DOUBLE_EQ(view.Record().m_ChannelMin[ch], -0.75 - ch);
        }
    }
    // The Y range from the extremes of the file's channels, the rule without the 0 … 0 fallback.
    const int last = p.channels.back();
    // Each case lists its channels in ascending order and the extremes fall with the channel
    // number. The front channel therefore holds the largest maximum and the last the smallest
    // minimum.
    const ScopeYRange y = YRangeRule(990.125 - p.channels.front(), -0.75 - last, false);
    EXPECT_DOUBLE_EQ(view.Record().m_YTop, y.top);
    EXPECT_DOUBLE_EQ(view.Record().m_YBottom, y.bottom);
}

INSTANTIATE_TEST_SUITE_P(WaveformFile, WaveformRoundTrip,
                         ::testing::Values(RoundTrip{"SingleOneChannel", 0, {2}, 2048},
                                           RoundTrip{"SingleTwoChannels", 0, {0, 3}, 1000},
                                           RoundTrip{"SingleThreeChannels", 0, {0, 1, 3}, 17},
                                           RoundTrip{"SingleFourChannels", 0, {0, 1, 2, 3}, 2048},
                                           RoundTrip{"ContinuousWindow", 1, {0, 1}, 200},
                                           RoundTrip{"OnePoint", 0, {1}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A continuous run shows the last whole window while the next one is collected: the file's
// extremes are those of the points it holds, so a re-import draws every point inside its range.
TEST_F(WaveformView, AContinuousRecordIsWrittenWithTheExtremesOfItsPoints)
{
    // The window holds 200 points per channel: 50 calls of four points fill the first, and the
    // next 12 calls give 48 points of a second that is not shown yet.
    view.BeginRecord(MakeRun(1, {0, 1}, 0.004));
    // The first window swings wide (channel 1 from -554 to 1000), the second stays near 0.
    const auto set = [this](int i, bool wide) {
        std::array<int16_t, 8> s{};
        for (int k = 0; k < 4; ++k) {
            // 157 and 200 share no factor, so over the 200 indices each spread from 0 to 199 comes
            // once. -554 + spread×1554/199 then runs from -554 (spread 0) to 1000 (spread 199).
            const int spread = (i * 4 + k) * 157 % 200;  // 0 … 199, each once
            s[k] = static_cast<int16_t>(wide ? -554 + spread * 1554 / 199 : k);
            s[4 + k] = static_cast<int16_t>(wide ? 300 - (i * 4 + k) * 91 % 700 : -k);
        }
        view.OnScopeData(s, 8, 0);
    };
    for (int i = 0; i < 50; ++i)
        set(i, true);
    for (int i = 0; i < 12; ++i)
        set(i, false);
    ASSERT_EQ(view.Record().Display().Value[0].size(), 200u);
    const auto [lo0, hi0] = std::minmax_element(view.Record().Display().Value[0].begin(), view.Record().Display().Value[0].end());
    ASSERT_EQ(*lo0, -554);
    ASSERT_EQ(*hi0, 1000);

    view.m_strExportPath = Path("continuous.dat");
    ASSERT_TRUE(view.ExportWaveform());
    WaveformRecord file;
    // The file's channel 0 extremes equal the extremes of the 200 points shown.
    ASSERT_TRUE(ParseWaveform(Slurp(view.m_strExportPath), file, nullptr));
    EXPECT_DOUBLE_EQ(file.max[0], 1000);
    EXPECT_DOUBLE_EQ(file.min[0], -554);

    view.m_strImportPath = view.m_strExportPath;
    ASSERT_TRUE(view.ImportWaveform());
    for (int ch : {0, 1}) {
        const double mx = view.Record().m_ChannelMax[ch];
        const double mn = view.Record().m_ChannelMin[ch];
        ASSERT_EQ(view.Record().Display().Value[ch].size(), 200u);
        // After re-import every point lies inside both its channel extremes and the Y range, and
        // the extremes equal the points' own minimum and maximum.
        for (double v : view.Record().Display().Value[ch]) {
            ASSERT_LE(v, mx) << "channel " << ch;
            ASSERT_GE(v, mn) << "channel " << ch;
            ASSERT_LE(v, view.Record().m_YTop) << "channel " << ch;
            ASSERT_GE(v, view.Record().m_YBottom) << "channel " << ch;
        }
        const auto [lo, hi] = std::minmax_element(view.Record().Display().Value[ch].begin(), view.Record().Display().Value[ch].end());
        EXPECT_DOUBLE_EQ(mx, *hi);
        EXPECT_DOUBLE_EQ(mn, *lo);
    }
}

// A single-mode record keeps the run's extremes, also when a zoom shows only some of its points.
TEST_F(WaveformView, ASingleModeRecordKeepsTheRunsExtremesWhenZoomed)
{
    // Values run i×10−300, from -300 to 690. The zoom from 0.0195 to 0.0405 keeps the points at
    // 0.020 to 0.040, 21 of them with values -100 to 100. The file still carries 690 and -300.
    view.BeginRecord(MakeRun(0, {0}, 0.001));
    for (int i = 0; i < 100; ++i)
        view.OnScopeData({static_cast<int16_t>(i * 10 - 300)}, 4, i);
    view.Record().Zoom(0.0195, 5000, 0.0405, -5000);
    ASSERT_EQ(view.Record().Display().Value[0].size(), 21u);
    view.m_strExportPath = Path("single.dat");
    ASSERT_TRUE(view.ExportWaveform());
    WaveformRecord file;
    ASSERT_TRUE(ParseWaveform(Slurp(view.m_strExportPath), file, nullptr));
    EXPECT_DOUBLE_EQ(file.max[0], 690);
    EXPECT_DOUBLE_EQ(file.min[0], -300);
}

TEST_F(WaveformView, TheRoundTripHoldsUnderAGermanDesktop)
{
    GermanNumbers german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale installed";
    // 300 points at period 0.001 give the x maximum 0.3, which must appear with a dot in the count
    // line.
    Record({0, 1}, 300);
    view.m_strExportPath = Path("de.dat");
    ASSERT_TRUE(view.ExportWaveform());
    EXPECT_NE(Slurp(view.m_strExportPath).find(" 0.300000 0.000000\r\r\n"), std::string::npos);
    const ScopeLists written = view.Record().Display();
    view.m_strImportPath = view.m_strExportPath;
    // The joined boxes explain a refused import in the failure output.
    ASSERT_TRUE(view.ImportWaveform()) << boxes.join('\n').toStdString();
    ASSERT_EQ(view.Record().Display().Value[1].size(), 300u);
    EXPECT_EQ(Fixed6(view.Record().Display().Value[1][123]), Fixed6(written.Value[1][123]));
}

// The Y range expected here is the view's rule applied to the extremes as read, 12.75 and -3.5.
TEST_F(WaveformView, ExtremesBelowOneAmpereAreKeptAsRead)
{
    std::string text = kHandMade;
    text = Replace(text, "1 3.000000 1.000000", "1 12.750000 -3.500000");
    Spit(Path("x.dat"), text);
    view.m_strImportPath = Path("x.dat");
    ASSERT_TRUE(view.ImportWaveform());
    EXPECT_DOUBLE_EQ(view.Record().m_ChannelMax[0], 12.75);
    EXPECT_DOUBLE_EQ(view.Record().m_ChannelMin[0], -3.5);
    EXPECT_DOUBLE_EQ(view.Record().m_YTop, 15.0);
    EXPECT_DOUBLE_EQ(view.Record().m_YBottom, -4.2);
}

TEST_F(WaveformView, TheHandMadeFileShowsChannelOneOnly)
{
    // The hand-made file raises no box, shows channel 1 only, takes the Y range 3.6 and 0.8 from
    // its extremes 3 and 1, and clears g_ScopeZoomed.
    Spit(Path("hand.dat"), kHandMade);
    view.m_strImportPath = Path("hand.dat");
    ASSERT_TRUE(view.ImportWaveform());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(g_CurveVisible[0].load(), 1);
    for (int ch = 1; ch < 4; ++ch)
        EXPECT_EQ(g_CurveVisible[ch].load(), 0);
    EXPECT_DOUBLE_EQ(view.Record().m_XMax, 0.002);
    EXPECT_DOUBLE_EQ(view.Record().m_YTop, 3.6);
    EXPECT_DOUBLE_EQ(view.Record().m_YBottom, 0.8);
    EXPECT_EQ(g_ScopeZoomed, 0);
}

TEST_F(WaveformView, ARefusedFileLeavesTheRecordAndCurvesUntouched)
{
    // Channel 1 is hidden by hand, so a refused import that reset curve visibility would show.
    Record({0, 2}, 50);
    g_CurveVisible[1] = 0;
    const ScopeLists before = view.Record().Display();
    const double yTop = view.Record().m_YTop;
    // Every malformed file from BadFiles goes through the view and must raise exactly one box.
    // Which box it is follows checkMessage, and the points, curves and Y range stay.
    for (const BadFile& bad : BadFiles()) {
        boxes.clear();
        Spit(Path("bad.dat"), bad.text);
        view.m_strImportPath = Path("bad.dat");
        EXPECT_FALSE(view.ImportWaveform()) << bad.name;
        ASSERT_EQ(boxes.size(), 1) << bad.name;
        EXPECT_EQ(boxes[0] == WaveformBadCheckText(), bad.checkMessage) << bad.name;
        EXPECT_EQ(view.Record().Display().Value[0], before.Value[0]) << bad.name;
        EXPECT_EQ(view.Record().Display().Time[2], before.Time[2]) << bad.name;
        EXPECT_EQ(g_CurveVisible[0].load(), 1) << bad.name;
        EXPECT_EQ(g_CurveVisible[1].load(), 0) << bad.name;
        EXPECT_EQ(view.Record().m_YTop, yTop) << bad.name;
    }
    boxes.clear();
    // A file that does not exist gives one box beginning with the open-failure text.
    view.m_strImportPath = Path("missing.dat");
    EXPECT_FALSE(view.ImportWaveform());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("文件无法打开！")));
    EXPECT_EQ(view.Record().Display().Value[0], before.Value[0]);
}

// Files that went through another system's tools: every line end LF, CR LF or CR CR LF, also mixed,
// and the closing line with a line end of its own; each gives back the record as exported.
TEST_F(WaveformView, ImportTakesLfCrLfAndCrCrLfLineEnds)
{
    Record({1, 3}, 120);
    view.m_strExportPath = Path("out.dat");
    ASSERT_TRUE(view.ExportWaveform());
    const std::string exported = Slurp(view.m_strExportPath);
    // The first CR begins a CR CR LF, so the exported file uses that line end.
    ASSERT_EQ(exported.find("\r\r\n"), exported.find('\r'));  // the file's own line end
    const ScopeLists written = view.Record().Display();
    // Rebuilds the export with each CR CR LF replaced by the ends given, taken in turn by line
    // index, and puts last after the closing line.
    const auto withEnds = [&exported](const std::vector<std::string>& ends, const std::string& last) {
        std::string out;
        std::size_t line = 0;
        for (std::size_t pos = 0;;) {
            const std::size_t end = exported.find("\r\r\n", pos);
            if (end == std::string::npos) {
                out += exported.substr(pos) + last;
                return out;
            }
            out += exported.substr(pos, end - pos) + ends[line++ % ends.size()];
            pos = end + 3;
        }
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"LF", withEnds({"\n"}, "")},
        {"CR LF", withEnds({"\r\n"}, "")},
        {"CR LF, closing line ended", withEnds({"\r\n"}, "\r\n")},
        {"CR CR LF, closing line ended", withEnds({"\r\r\n"}, "\r\r\n")},
        {"mixed", withEnds({"\r\n", "\n", "\r\r\n"}, "\n")},
    };
    for (const auto& c : cases) {
        // A point in channel 0, which the file lacks, must be gone after each import.
        view.BeginRecord(MakeRun(0, {0}));
        view.Record().AddPoint(0, 1, 1);
        boxes.clear();
        Spit(Path("ends.dat"), c.text);
        view.m_strImportPath = Path("ends.dat");
        ASSERT_TRUE(view.ImportWaveform()) << c.name << ": " << boxes.join('\n').toStdString();
        EXPECT_TRUE(view.Record().Display().Time[0].empty()) << c.name;
        for (int ch : {1, 3}) {
            ASSERT_EQ(view.Record().Display().Value[ch].size(), written.Value[ch].size()) << c.name;
            for (std::size_t i = 0; i < written.Value[ch].size(); ++i) {
                ASSERT_EQ(Fixed6(view.Record().Display().Time[ch][i]), Fixed6(written.Time[ch][i])) << c.name;
                ASSERT_EQ(Fixed6(view.Record().Display().Value[ch][i]), Fixed6(written.Value[ch][i])) << c.name;
            }
            EXPECT_DOUBLE_EQ(view.Record().m_ChannelMax[ch], 1234.75 + ch) << c.name;
            EXPECT_DOUBLE_EQ(view.Record().m_ChannelMin[ch], -0.5 - ch) << c.name;
        }
    }
    // A lone CR is no line end: such a file is one long line.
    view.m_strImportPath = Path("cr.dat");
    Spit(view.m_strImportPath, withEnds({"\r"}, ""));
    boxes.clear();
    EXPECT_FALSE(view.ImportWaveform());
    EXPECT_EQ(boxes.size(), 1);
}

// A FIFO without a writer would hold the window for ever, a device be read without end: neither
// is opened, the box names the path, and the record stays.
TEST_F(WaveformView, AnythingButARegularFileIsRefusedAtOnceAndTheRecordStays)
{
    Record({0, 2}, 50);
    g_CurveVisible[1] = 0;
    const ScopeLists before = view.Record().Display();
    const double yTop = view.Record().m_YTop;
    // Four kinds of node are tried: a FIFO with no writer, a symlink to it, a folder and
    // /dev/null. Each must give the not-a-regular-file box naming the path.
    UnwrittenFifo fifo(Path("pipe.dat"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QFile::link(fifo.Path(), Path("link.dat")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.dat")));
    for (const QString& path : {fifo.Path(), Path("link.dat"), Path("folder.dat"), QStringLiteral("/dev/null")}) {
        boxes.clear();
        view.m_strImportPath = path;
        EXPECT_FALSE(view.ImportWaveform()) << path.toStdString();
        EXPECT_EQ(boxes, QStringList{platform::NotARegularFileText(path)}) << path.toStdString();
        EXPECT_EQ(view.Record().Display().Value[0], before.Value[0]) << path.toStdString();
        EXPECT_EQ(view.Record().Display().Time[2], before.Time[2]) << path.toStdString();
        // The full record keeps its point count too, not only the displayed points.
        EXPECT_EQ(view.Record().Full().Value[0].size(), before.Value[0].size()) << path.toStdString();
        EXPECT_EQ(g_CurveVisible[0].load(), 1);
        EXPECT_EQ(g_CurveVisible[1].load(), 0);
        EXPECT_EQ(view.Record().m_YTop, yTop);
    }
    EXPECT_FALSE(fifo.Rescued()) << "the import opened the FIFO and waited for a writer";
}

// The reader's bound holds past the size the file had when it was opened: a file of the kernel's
// (size 0, content made as it is read) stands for one that grows while it is read.
TEST(RegularFileRead, TheBoundHoldsForAFileThatGrowsWhileItIsRead)
{
    const QString grows = QStringLiteral("/proc/self/status");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(grows).constData(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(st.st_size, 0);
    platform::FileBytes bytes;
    // A bound of 64 gives TooLarge and leaves bytes empty, so nothing partial is handed on. A
    // bound of 1 MiB reads the whole file.
    EXPECT_EQ(platform::ReadRegularFile(grows, 64, &bytes), platform::FileReadStatus::TooLarge);
    EXPECT_EQ(bytes.Size(), 0u);
    ASSERT_EQ(platform::ReadRegularFile(grows, 1 << 20, &bytes), platform::FileReadStatus::Ok);
    EXPECT_GT(bytes.Size(), 64u);
    EXPECT_EQ(bytes.View().substr(0, 5), "Name:");
}

TEST(RegularFileRead, AStreamReadsTheWholeFileAndItsBoundHoldsForAFileThatGrows)
{
    const QString grows = QStringLiteral("/proc/self/status");
    char buf[16];
    platform::RegularFileStream small;
    ASSERT_EQ(small.Open(grows, 64), platform::FileReadStatus::Ok);
    std::size_t total = 0;
    // Read returns 0 both at the end and when the bound is reached, so only Status tells a whole
    // file from a cut one.
    while (const std::size_t n = small.Read(buf, sizeof buf))
        total += n;
    EXPECT_EQ(small.Status(), platform::FileReadStatus::TooLarge);
    EXPECT_LE(total, 64u);

    platform::RegularFileStream whole;
    ASSERT_EQ(whole.Open(grows, 1 << 20), platform::FileReadStatus::Ok);
    std::string text;
    while (const std::size_t n = whole.Read(buf, sizeof buf))
        text.append(buf, n);
    EXPECT_EQ(whole.Status(), platform::FileReadStatus::Ok);
    EXPECT_GT(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 5), "Name:");
}

// A FIFO that takes the name of the file being saved while its content is written: the save is
// given up, the FIFO stays, and no temporary file is left beside it.
TEST(RegularFileSave, ANodeThatTakesTheNameWhileTheContentIsWrittenStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.dat"));
    Spit(path, "old");
    // The callback replaces the target with a FIFO, then writes and reports success only if all
    // three steps worked. The refusal must therefore come from the save's own check of the node at
    // the path.
    const platform::FileSaveStatus status = platform::SaveRegularFile(path, [&path](QIODevice& file) {
        const QByteArray native = QFile::encodeName(path);
        return ::unlink(native.constData()) == 0 && ::mkfifo(native.constData(), 0600) == 0 && file.write("new") == 3;
    });
    EXPECT_EQ(status, platform::FileSaveStatus::NotRegular);
    EXPECT_EQ(NodeAt(path), QStringLiteral("fifo"));
    // Only run.dat remains in the folder, so no temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("run.dat")});
}

// A file of a few megabytes is read a chunk at a time: lines that cross a chunk's end are read
// whole, and a broken line far into the file is named by its number.
TEST_F(WaveformView, ALargeFileIsReadAsItsTextIsParsedWhateverItsLineEnds)
{
    WaveformRecord r;
    r.xMax = 80.0;
    for (int ch : {0, 2}) {
        r.present[ch] = true;
        r.max[ch] = 3000.0;
        r.min[ch] = -3000.0;
        for (int i = 0; i < 80000; ++i)
            r.lists.Append(ch, i * 0.001, std::sin(i * 0.01 + ch) * 2999.5 + i % 7);
    }
    // Two channels of 80,000 points take more than 3 MiB. Stripping every CR gives the LF version
    // of the same file.
    const std::string crcrlf = FormatWaveform(r, MakeWaveformCheck(1234, 5678));
    ASSERT_GT(crcrlf.size(), std::size_t{3} << 20);
    std::string lf;
    for (char c : crcrlf)
        if (c != '\r')
            lf += c;
    for (const std::string* text : std::array<const std::string*, 2>{&crcrlf, &lf}) {
        Spit(Path("large.dat"), *text);
        WaveformRecord fromFile, fromText;
        QString message;
        // The chunked file reader must give the same record as parsing the whole text at once.
        ASSERT_TRUE(LoadWaveformFile(Path("large.dat"), fromFile, &message)) << message.toStdString();
        ASSERT_TRUE(ParseWaveform(*text, fromText, &message));
        for (int ch : {0, 2}) {
            EXPECT_EQ(fromFile.lists.Time[ch], fromText.lists.Time[ch]);
            EXPECT_EQ(fromFile.lists.Value[ch], fromText.lists.Value[ch]);
            EXPECT_EQ(fromFile.lists.Value[ch].size(), 80000u);
        }
        EXPECT_EQ(fromFile.present, r.present);

        // Point 69,999 (from 0) of channel 3: after the header's 6 lines, an empty line, channel
        // 1's 80,000 points and the empty line before channel 3, it is line 80,009 + 69,999.
        std::string broken = *text;
        const std::string good = Fixed6(69999 * 0.001) + ' ';
        const std::size_t at = broken.find(good, broken.size() / 2);
        ASSERT_NE(at, std::string::npos);
        broken[at] = 'x';
        Spit(Path("large.dat"), broken);
        EXPECT_FALSE(LoadWaveformFile(Path("large.dat"), fromFile, &message));
        EXPECT_EQ(message, QStringLiteral("波形文件第150008行格式错误，无法导入数据！"));
    }
}

TEST_F(WaveformView, ImportIsRefusedWhileTheScopeRuns)
{
    Record({0}, 10);
    Spit(Path("hand.dat"), kHandMade);
    view.m_strImportPath = Path("hand.dat");
    // While the scope holds the line, both the direct import and the command refuse with the same
    // box. The record keeps its 10 points.
    LinkSession::Instance().Claim(LineUser::Scope);
    EXPECT_FALSE(view.ImportWaveform());
    view.OnImportCommand();  // refused before any file dialog opens
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("示波器正在进行数据收发！"), QStringLiteral("示波器正在进行数据收发！")}));
    EXPECT_EQ(view.Record().Display().Time[0].size(), 10u);
}

TEST_F(WaveformView, ExportWithNothingToWriteOrNoFolderWritesNothing)
{
    // An empty record raises the nothing-to-export box and creates no file. A path in a missing
    // folder raises one box beginning with the create-failure text.
    view.BeginRecord(MakeRun(0, {0}));
    view.m_strExportPath = Path("none.dat");
    EXPECT_FALSE(view.ExportWaveform());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("示波器没有可导出的数据！")});
    EXPECT_FALSE(QFile::exists(view.m_strExportPath));

    Record({0}, 10);
    boxes.clear();
    view.m_strExportPath = Path("no/such/folder/x.dat");
    EXPECT_FALSE(view.ExportWaveform());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("文件无法创建！")));
}

TEST_F(WaveformView, ExportOverAPrivateFileKeepsItPrivate)
{
    Spit(Path("private.dat"), "old");
    // Only owner read and write are set. The User bits are masked out before comparing because Qt
    // reports them for the current user, so only the owner, group and other bits are checked.
    const auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(Path("private.dat"), kPrivate));
    Record({0}, 10);
    view.m_strExportPath = Path("private.dat");
    ASSERT_TRUE(view.ExportWaveform());
    EXPECT_NE(Slurp(Path("private.dat")), "old");
    EXPECT_EQ(QFile::permissions(Path("private.dat")) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              kPrivate);
}

TEST_F(WaveformView, ExportReplacesAnExistingFileAndWritesTheZoomedPoints)
{
    // 100,000 'x' bytes, far longer than the new text: no 'x' may be left, so the old content is
    // replaced and not partly overwritten.
    Spit(Path("old.dat"), std::string(100000, 'x'));
    Record({1}, 100);
    // The zoom from 0.0095 to 0.0195 keeps the points at 0.010 to 0.019, ten of them. The file
    // records the zoom's x range and only those points, and no second file is left in the folder.
    view.Record().Zoom(0.0095, 5000, 0.0195, -5000);
    ASSERT_EQ(view.Record().Display().Time[1].size(), 10u);
    view.m_strExportPath = Path("old.dat");
    ASSERT_TRUE(view.ExportWaveform());
    const std::string text = Slurp(Path("old.dat"));
    EXPECT_EQ(text.find('x'), std::string::npos);
    WaveformRecord r;
    ASSERT_TRUE(ParseWaveform(text, r, nullptr));
    EXPECT_DOUBLE_EQ(r.xMin, 0.0095);
    EXPECT_DOUBLE_EQ(r.xMax, 0.0195);
    EXPECT_EQ(r.lists.Time[1].size(), 10u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.dat")});
}
