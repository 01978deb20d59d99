// The tables behind the settings pane's texts and the per-run configuration taken from them.
#include "core/settings.h"
#include "scope/scopesettings.h"
#include "scope/scopestate.h"
#include "scopetestutil.h"

#include <gtest/gtest.h>

namespace {

using scopetest::ScopeTest;

// Expected result of looking up one channel item text. A code below zero marks a text the table
// must reject, and the kind is then not checked.
struct ItemCase {
    const char* text;
    int code;  // -1: no match
    int kind;
};

// Value-parameterised fixture, so each ItemCase becomes its own test instance.
class ChannelItems : public ::testing::TestWithParam<ItemCase> {};

// For a rejected text only the missing result is checked. For an accepted text both the numeric
// code and the kind must match. Texts go through fromUtf8, so non-ASCII input arrives intact.
TEST_P(ChannelItems, MapToCodeAndKind)
{
    const ItemCase& c = GetParam();
    const auto item = LookupChannelItem(QString::fromUtf8(c.text));
    if (c.code < 0) {
        EXPECT_FALSE(item.has_value()) << c.text;
        return;
    }
    // ASSERT rather than EXPECT, because dereferencing item below needs a value.
    ASSERT_TRUE(item.has_value()) << c.text;
    EXPECT_EQ(item->code, c.code) << c.text;
    EXPECT_EQ(item->kind, c.kind) << c.text;
}

// The named items are grouped by kind in the table: 0x04xx is kind 0, 0x08xx kind 1 and 0x0Cxx
// kind 2. Dn_ and Fn_ take a lower-case hexadecimal suffix added to 0x1000 and 0x0000, so "Dn_1f"
// gives 0x1000 + 0x1F = 0x101F. Dn_ goes up to 1f and Fn_ up to ff, both kind 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelItems,
    ::testing::Values(ItemCase{"Position Reference", 0x0400, 0}, ItemCase{"Position Feedback", 0x0401, 0},
                      ItemCase{"Position Error", 0x0402, 0}, ItemCase{"Speed Reference", 0x0800, 1},
                      ItemCase{"Speed Feedback", 0x0801, 1}, ItemCase{"Speed Error", 0x0802, 1},
                      ItemCase{"Iq Reference", 0x0C00, 2}, ItemCase{"Iq Feedback", 0x0C01, 2},
                      ItemCase{"Iu Wide Range", 0x0C10, 2}, ItemCase{"Iw Wide Range", 0x0C11, 2},
                      ItemCase{"Iu Small Range", 0x0C12, 2}, ItemCase{"Iw Small Range", 0x0C13, 2},
                      ItemCase{"Dn_0", 0x1000, 0}, ItemCase{"Dn_f", 0x100F, 0}, ItemCase{"Dn_1f", 0x101F, 0},
                      ItemCase{"Fn_0", 0x0000, 0}, ItemCase{"Fn_33", 0x0033, 0}, ItemCase{"Fn_ff", 0x00FF, 0},
                      // Not options: out of range, leading zeros, upper case, other spellings.
                      ItemCase{"Dn_20", -1, 0}, ItemCase{"Fn_100", -1, 0}, ItemCase{"Fn_0a", -1, 0},
                      ItemCase{"Fn_A", -1, 0}, ItemCase{"Dn_", -1, 0}, ItemCase{"Fn_-1", -1, 0},
                      ItemCase{"speed feedback", -1, 0}, ItemCase{"", -1, 0}));

// Each code counts 125 µs steps, so seconds = code × 0.000125. For example "1.125ms/point" is code
// 9, and 9 × 0.000125 = 0.001125 s. The text must match exactly, so a space before the unit or an
// empty text finds nothing.
TEST(ScopeTables, SamplePeriodsAreMultiplesOf125Microseconds)
{
    struct Case {
        const char* text;
        int code;
        double seconds;
    };
    const Case cases[] = {{"125us/point", 1, 0.000125},   {"875us/point", 7, 0.000875}, {"1ms/point", 8, 0.001},
                          {"1.125ms/point", 9, 0.001125}, {"1.875ms/point", 15, 0.001875}, {"2ms/point", 16, 0.002},
                          {"3ms/point", 24, 0.003},       {"4ms/point", 32, 0.004},      {"5ms/point", 40, 0.005},
                          {"10ms/point", 80, 0.01}};
    for (const Case& c : cases) {
        // Latin-1 is enough because the period texts are plain ASCII.
        const auto p = LookupSamplePeriod(QString::fromLatin1(c.text));
        ASSERT_TRUE(p.has_value()) << c.text;
        EXPECT_EQ(p->code, c.code) << c.text;
        EXPECT_DOUBLE_EQ(p->seconds, c.seconds) << c.text;
    }
    EXPECT_FALSE(LookupSamplePeriod(QStringLiteral("1 ms/point")).has_value());
    EXPECT_FALSE(LookupSamplePeriod(QStringLiteral("")).has_value());
}

// The listed counts are the largest multiple of the step not above 2047. For step 10, 2047 / 10 =
// 204, and 204 × 10 = 2040; for step 5, 409 × 5 = 2045. Steps 0 and 6 have no count, and the text
// "01" is refused although it reads as 1, so the step lookup compares text exactly.
TEST(ScopeTables, RecordLengthByIndexStep)
{
    const std::pair<int, int> cases[] = {{1, 2047}, {2, 2046}, {3, 2046}, {4, 2044}, {5, 2045}, {10, 2040}};
    for (auto [step, n] : cases) {
        EXPECT_EQ(PointCountForIndexStep(step), n) << step;
        // The step comes back from its decimal text, so QString::number round-trips each listed
        // step.
        EXPECT_EQ(LookupIndexStep(QString::number(step)), step);
    }
    EXPECT_FALSE(PointCountForIndexStep(0).has_value());
    EXPECT_FALSE(PointCountForIndexStep(6).has_value());
    EXPECT_FALSE(LookupIndexStep(QStringLiteral("6")).has_value());
    EXPECT_FALSE(LookupIndexStep(QStringLiteral("01")).has_value());
}

// Cursor kind texts map to 0, 1 and 2. The lookup is case-sensitive, so lower-case "x" is no kind.
TEST(ScopeTables, CursorKinds)
{
    EXPECT_EQ(LookupCursorKind(QStringLiteral("X")), 0);
    EXPECT_EQ(LookupCursorKind(QStringLiteral("Y")), 1);
    EXPECT_EQ(LookupCursorKind(QStringLiteral("X+Y")), 2);
    EXPECT_FALSE(LookupCursorKind(QStringLiteral("x")).has_value());
}

// The ScopeTest base resets program-wide scope state before and after each test, which the
// settings rows used below depend on.
class RunConfigTest : public ScopeTest {};

// MakeRunConfig takes the enabled and shown flags per channel and maps each enabled channel's item
// to its kind. It also turns the period text into seconds and the step text into the step and
// record length. Step 10 gives 2040 points.
TEST_F(RunConfigTest, TakesChannelsKindsPeriodAndRecordLength)
{
    ScopeSettings s = InitialScopeSettings();
    s.mode = 0;
    // Field order is enabled, item text, colour, shown. Channel 2 is enabled but not shown, so
    // run.visible differs from run.enabled there.
    s.channel[0] = {true, QStringLiteral("Speed Feedback"), QColor(1, 2, 3), true};
    s.channel[2] = {true, QStringLiteral("Iq Feedback"), QColor(), false};
    s.channel[1].enabled = s.channel[3].enabled = false;
    s.samplePeriod = QStringLiteral("1ms/point");
    s.indexStep = QStringLiteral("10");
    const ScopeRunConfig run = MakeRunConfig(s, ScopeRunConfig{});
    EXPECT_EQ(run.enabled, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(run.kind[0], SCOPE_KIND_SPEED);
    EXPECT_EQ(run.kind[2], SCOPE_KIND_CURRENT);
    EXPECT_EQ(run.visible, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_DOUBLE_EQ(run.period, 0.001);
    EXPECT_EQ(run.indexStep, 10);
    EXPECT_EQ(run.pointCount, 2040);
    EXPECT_EQ(run.color[0], QColor(1, 2, 3));
    EXPECT_EQ(run.color[2], QColor(255, 0, 0));  // an invalid colour falls back to the channel's default
}

// A text that matches nothing keeps the value from previous rather than taking a default. A
// disabled channel's item is not looked up, so channel 1's "Position Error" (kind 0) does not
// replace its previous kind. The record length follows the kept step: 4 gives 2044.
TEST_F(RunConfigTest, UnmatchedTextsKeepThePreviousRunsValues)
{
    ScopeRunConfig previous;
    previous.kind = {SCOPE_KIND_CURRENT, SCOPE_KIND_SPEED, SCOPE_KIND_RAW, SCOPE_KIND_RAW};
    previous.period = 0.002;
    previous.indexStep = 4;
    ScopeSettings s = InitialScopeSettings();
    s.mode = 0;
    s.channel[0] = {true, QStringLiteral("Fn_0a"), QColor(), true};  // not an option
    s.channel[1] = {false, QStringLiteral("Position Error"), QColor(), true};  // disabled: not read
    s.samplePeriod = QStringLiteral("7ms/point");
    s.indexStep = QStringLiteral("7");
    const ScopeRunConfig run = MakeRunConfig(s, previous);
    EXPECT_EQ(run.kind[0], SCOPE_KIND_CURRENT);
    EXPECT_EQ(run.kind[1], SCOPE_KIND_SPEED);
    EXPECT_DOUBLE_EQ(run.period, 0.002);
    EXPECT_EQ(run.indexStep, 4);
    EXPECT_EQ(run.pointCount, 2044);

    // Before any start set a step, an unmatched step leaves the record length unset.
    const ScopeRunConfig first = MakeRunConfig(s, ScopeRunConfig{});
    // With a default-constructed previous config there is no record length and the period stays
    // 0.0 when neither text matches.
    EXPECT_FALSE(first.pointCount.has_value());
    EXPECT_DOUBLE_EQ(first.period, 0.0);
}

// In mode 1 an unmatched period falls back to 0.004 s instead of the previous value. A matching
// text wins: "250us/point" gives 0.00025 s, two 125 µs steps.
TEST_F(RunConfigTest, ContinuousModeStartsFrom4MillisecondsUnlessThePeriodMatches)
{
    ScopeSettings s = InitialScopeSettings();
    s.mode = 1;
    s.samplePeriod = QStringLiteral("nonsense");
    EXPECT_DOUBLE_EQ(MakeRunConfig(s, ScopeRunConfig{}).period, 0.004);
    s.samplePeriod = QStringLiteral("250us/point");
    EXPECT_DOUBLE_EQ(MakeRunConfig(s, ScopeRunConfig{}).period, 0.00025);
}

// InitialScopeSettings reads the program-wide row texts, row 0's second text and g_TriggerValue.
// Fields without a row take fixed texts, and the four channels take fixed default colours. Boolean
// rows count as true only for the exact text "TRUE".
TEST_F(RunConfigTest, InitialSettingsComeFromTheStoredRowsAndFixedDefaults)
{
    g_SettingsRowText[SETTINGS_ROW_CH1_ENABLE] = QStringLiteral("TRUE");
    g_SettingsRowText[SETTINGS_ROW_CH1_ITEM] = QStringLiteral("Iu Wide Range");
    g_SettingsRowText[SETTINGS_ROW_CH1_SHOW] = QStringLiteral("true");  // only "TRUE" is true
    g_SettingsRowText[SETTINGS_ROW_CH4_SHOW] = QStringLiteral("TRUE");
    g_SettingsRowText[SETTINGS_ROW_SAMPLE_PERIOD] = QStringLiteral("2ms/point");
    g_SettingsRowText[SETTINGS_ROW_TRIGGER_EDGE] = QStringLiteral("下降沿");
    // Row 0's second text supplies progressBar.
    g_SettingsRow0Text2 = QStringLiteral("TRUE");
    g_TriggerValue = -4321;  // row 16
    const ScopeSettings s = InitialScopeSettings();
    // s holds its own int copy of the trigger value, so restoring the global straight away leaves
    // s.triggerValue as read.
    g_TriggerValue = 0;
    EXPECT_EQ(s.triggerValue, -4321);
    EXPECT_TRUE(s.channel[0].enabled);
    EXPECT_EQ(s.channel[0].item, QStringLiteral("Iu Wide Range"));
    EXPECT_FALSE(s.channel[0].show);
    EXPECT_TRUE(s.channel[3].show);
    EXPECT_EQ(s.samplePeriod, QStringLiteral("2ms/point"));
    EXPECT_EQ(s.triggerEdge, QStringLiteral("下降沿"));
    EXPECT_TRUE(s.progressBar);
    EXPECT_EQ(s.triggerDelay, QStringLiteral("0"));
    EXPECT_EQ(s.cursorSelect, QStringLiteral("X"));
    EXPECT_EQ(s.contAxis, QStringLiteral("1#轴"));
    EXPECT_EQ(s.channel[0].color, QColor(255, 255, 0));
    EXPECT_EQ(s.channel[1].color, QColor(0, 128, 255));
    EXPECT_EQ(s.channel[2].color, QColor(255, 0, 0));
    EXPECT_EQ(s.channel[3].color, QColor(128, 255, 128));
    // Clears every row index up to SETTINGS_ROW_RETRY_LIMIT, so the texts set above do not reach
    // later tests.
    for (int r = 0; r <= SETTINGS_ROW_RETRY_LIMIT; ++r)
        g_SettingsRowText[r].clear();
    g_SettingsRow0Text2.clear();
}

// Once a source is set, ReadScopeSettings returns what it yields. An empty function brings back
// InitialScopeSettings, whose cursorSelect is "X".
TEST_F(RunConfigTest, ASourceReplacesTheInitialValues)
{
    ScopeSettings custom;
    custom.cursorSelect = QStringLiteral("X+Y");
    // The lambda captures custom by value, so the source stays valid however long it is kept.
    SetScopeSettingsSource([custom] { return custom; });
    EXPECT_EQ(ReadScopeSettings().cursorSelect, QStringLiteral("X+Y"));
    SetScopeSettingsSource({});
    EXPECT_EQ(ReadScopeSettings().cursorSelect, QStringLiteral("X"));
}

// ---- The cursor toggle ------------------------------------------------------------------------------

struct CursorToggleCase {
    // Name printed for the case through PrintTo below.
    const char* label;
    // Value of g_CursorOn before the toggle; any non-zero value counts as on.
    int onBefore;
    int kindBefore;
    const char* text;  // "选择光标"
    bool on;           // after the toggle
    int kind;
};
// Found by argument-dependent lookup in the same namespace as the struct, so failure messages show
// the label instead of raw bytes.
void PrintTo(const CursorToggleCase& c, std::ostream* os) { *os << c.label; }

// Puts both cursor globals back to 0 after each case, because this fixture does not derive from
// ScopeTest.
class CursorToggle : public ::testing::TestWithParam<CursorToggleCase> {
protected:
    void TearDown() override
    {
        g_CursorOn = 0;
        g_CursorKind = 0;
    }
};

// ToggleScopeCursor flips g_CursorOn. When turning on, it takes the kind from the text if that
// text is a kind and otherwise keeps the old kind. When turning off, the kind stays. The returned
// struct must match both globals.
TEST_P(CursorToggle, FlipsTheCursorsAndTakesTheKindOnlyWhenTurningThemOn)
{
    const CursorToggleCase& c = GetParam();
    g_CursorOn = c.onBefore;
    // g_CursorKind holds int16_t values, so the table's int is narrowed before the store.
    g_CursorKind = static_cast<int16_t>(c.kindBefore);
    const ScopeCursorToggle toggle = ToggleScopeCursor(QString::fromUtf8(c.text));
    EXPECT_EQ(toggle.on, c.on);
    EXPECT_EQ(toggle.kind, c.kind);
    EXPECT_EQ(g_CursorOn.load(), c.on ? 1 : 0);
    EXPECT_EQ(g_CursorKind.load(), c.kind);
}

// In "offFromAnyNonZero", g_CursorOn 5 counts as on, so the toggle turns it to 0 and kind 1 stays
// despite the text "X".
INSTANTIATE_TEST_SUITE_P(
    Table, CursorToggle,
    ::testing::Values(CursorToggleCase{"onX", 0, 2, "X", true, 0}, CursorToggleCase{"onY", 0, 0, "Y", true, 1},
                      CursorToggleCase{"onBoth", 0, 0, "X+Y", true, 2},
                      CursorToggleCase{"onUnknownKeepsKind", 0, 1, "Z", true, 1},
                      CursorToggleCase{"onEmptyKeepsKind", 0, 2, "", true, 2},
                      CursorToggleCase{"offKeepsKind", 1, 2, "Y", false, 2},
                      CursorToggleCase{"offFromAnyNonZero", 5, 1, "X", false, 1}));

} // namespace
