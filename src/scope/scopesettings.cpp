/*
 * Turns the settings pane's item texts into the numbers a run uses, and holds the state the pane
 * and the view share. ReadScopeSettings takes a snapshot from the source the pane installs, or
 * else builds InitialScopeSettings from the stored settings rows. MakeRunConfig turns that
 * snapshot into a ScopeRunConfig through the lookup tables, keeping the previous run's values
 * where a text matches no option. The cursor state and the curve-visible flags are globals that
 * ResetScopeSettingsGlobals puts back to the values they are defined with here.
 */
#include "scope/scopesettings.h"

#include "core/settings.h"
#include "link/serialport.h"
#include "scope/scopestate.h"

#include <mutex>

// Only channel 1's curve is shown at the start, the same values ResetScopeSettingsGlobals
// restores.
std::atomic<int> g_CurveVisible[4] = {1, 0, 0, 0};
std::atomic<int> g_CursorOn{0};
std::atomic<int16_t> g_CursorKind{0};
// The same four colours DefaultChannelColor gives, as QRgb.
QRgb g_ChannelColor[4] = {qRgb(255, 255, 0), qRgb(0, 128, 255), qRgb(255, 0, 0), qRgb(128, 255, 128)};

namespace {

// Guards g_source only. ReadScopeSettings copies the function under the lock and calls it after
// the lock is released, so a slow source does not hold up SetScopeSettingsSource.
std::mutex g_sourceMutex;
std::function<ScopeSettings()> g_source;

// Exact match: "true" counts as false.
bool IsTrue(const QString& text) { return text == QLatin1String("TRUE"); }

// Lower-case hex without leading zeros after prefix, at most max.
std::optional<int> ParseHexItem(const QString& text, QLatin1String prefix, int max)
{
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QString digits = text.mid(prefix.size());
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    // The round trip through QString::number accepts only the canonical form. "1f" gives 31 and
    // passes, while "1F" and "01" parse to the same 31 and fail. An empty digit string fails
    // toInt.
    if (!ok || value < 0 || value > max || digits != QString::number(value, 16))
        return std::nullopt;
    return value;
}

} // namespace

QColor DefaultChannelColor(int channel)
{
    static const QColor colors[4] = {QColor(255, 255, 0), QColor(0, 128, 255), QColor(255, 0, 0),
                                     QColor(128, 255, 128)};
    // Any channel outside 0..3 gets white.
    return channel >= 0 && channel < 4 ? colors[channel] : QColor(255, 255, 255);
}

ScopeSettings InitialScopeSettings()
{
    ScopeSettings s;
    s.mode = g_ScopeMode.load();
    for (int ch = 0; ch < 4; ++ch) {
        ScopeChannelSettings& c = s.channel[ch];
        // A channel's three rows lie 3 apart from the next channel's, so ch 1 reads the rows 3
        // past channel 1's.
        c.enabled = IsTrue(g_SettingsRowText[SETTINGS_ROW_CH1_ENABLE + 3 * ch]);
        c.item = g_SettingsRowText[SETTINGS_ROW_CH1_ITEM + 3 * ch];
        c.show = IsTrue(g_SettingsRowText[SETTINGS_ROW_CH1_SHOW + 3 * ch]);
        c.color = DefaultChannelColor(ch);
    }
    s.tuningParam = QStringLiteral("Fn_33 (-6000,6000)");
    s.tuningValue = 100;
    s.cursorSelect = QStringLiteral("X");
    s.samplePeriod = g_SettingsRowText[SETTINGS_ROW_SAMPLE_PERIOD];
    s.indexStep = g_SettingsRowText[SETTINGS_ROW_INDEX_STEP];
    s.retryLimit = g_SettingsRowText[SETTINGS_ROW_RETRY_LIMIT];
    s.triggerMode = g_SettingsRowText[SETTINGS_ROW_TRIGGER_MODE];
    s.triggerSource = g_SettingsRowText[SETTINGS_ROW_TRIGGER_SOURCE];
    s.triggerDelay = QStringLiteral("0");
    s.triggerEdge = g_SettingsRowText[SETTINGS_ROW_TRIGGER_EDGE];
    s.triggerValue = g_TriggerValue.load();
    s.progressBar = IsTrue(g_SettingsRow0Text2);
    s.contType = QStringLiteral("方波");
    s.contTarget = QStringLiteral("速度");
    s.contAxis = QStringLiteral("1#轴");
    return s;
}

ScopeSettings ReadScopeSettings()
{
    std::function<ScopeSettings()> source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : InitialScopeSettings();
}

void SetScopeSettingsSource(std::function<ScopeSettings()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

std::optional<ScopeChannelItem> LookupChannelItem(const QString& text)
{
    struct Named {
        const char* name;
        uint16_t code;
        uint8_t kind;
    };
    static const Named named[] = {
        {"Position Reference", 0x0400, SCOPE_KIND_RAW},   {"Position Feedback", 0x0401, SCOPE_KIND_RAW},
        {"Position Error", 0x0402, SCOPE_KIND_RAW},       {"Speed Reference", 0x0800, SCOPE_KIND_SPEED},
        {"Speed Feedback", 0x0801, SCOPE_KIND_SPEED},     {"Speed Error", 0x0802, SCOPE_KIND_SPEED},
        {"Iq Reference", 0x0C00, SCOPE_KIND_CURRENT},     {"Iq Feedback", 0x0C01, SCOPE_KIND_CURRENT},
        {"Iu Wide Range", 0x0C10, SCOPE_KIND_CURRENT},    {"Iw Wide Range", 0x0C11, SCOPE_KIND_CURRENT},
        {"Iu Small Range", 0x0C12, SCOPE_KIND_CURRENT},   {"Iw Small Range", 0x0C13, SCOPE_KIND_CURRENT},
    };
    // Named items match case-sensitively and are tried before the prefixes. "Dn_1f" maps to 0x1000
    // + 0x1F = 0x101F, and "Fn_33" to 0x33 alone; both are scaled as raw.
    for (const Named& n : named)
        if (text == QLatin1String(n.name))
            return ScopeChannelItem{n.code, n.kind};
    if (auto d = ParseHexItem(text, QLatin1String("Dn_"), 0x1F))
        return ScopeChannelItem{static_cast<uint16_t>(0x1000 + *d), SCOPE_KIND_RAW};
    if (auto f = ParseHexItem(text, QLatin1String("Fn_"), 0xFF))
        return ScopeChannelItem{static_cast<uint16_t>(*f), SCOPE_KIND_RAW};
    return std::nullopt;
}

std::optional<ScopeSamplePeriod> LookupSamplePeriod(const QString& text)
{
    struct Period {
        const char* text;
        uint8_t code;
    };
    static const Period periods[] = {
        {"125us/point", 1},    {"250us/point", 2},    {"375us/point", 3},    {"500us/point", 4},
        {"625us/point", 5},    {"750us/point", 6},    {"875us/point", 7},    {"1ms/point", 8},
        {"1.125ms/point", 9},  {"1.25ms/point", 10},  {"1.375ms/point", 11}, {"1.5ms/point", 12},
        {"1.625ms/point", 13}, {"1.75ms/point", 14},  {"1.875ms/point", 15}, {"2ms/point", 16},
        {"3ms/point", 24},     {"4ms/point", 32},     {"5ms/point", 40},     {"10ms/point", 80},
    };
    for (const Period& p : periods)
        if (text == QLatin1String(p.text))
            return ScopeSamplePeriod{p.code, p.code * 0.000125};
    return std::nullopt;
}

std::optional<int> LookupIndexStep(const QString& text)
{
    static const int steps[] = {1, 2, 3, 4, 5, 10};
    for (int step : steps)
        if (text == QString::number(step))
            return step;
    return std::nullopt;
}

std::optional<int> PointCountForIndexStep(int step)
{
    switch (step) {
    // Integer division rounds down to a multiple of the step: step 3 gives 2047 / 3 = 682, and 682
    // × 3 = 2046.
    case 1: case 2: case 3: case 4: case 5: case 10: return 2047 / step * step;
    default: return std::nullopt;
    }
}

std::optional<int> LookupCursorKind(const QString& text)
{
    if (text == QLatin1String("X"))
        return 0;
    if (text == QLatin1String("Y"))
        return 1;
    if (text == QLatin1String("X+Y"))
        return 2;
    return std::nullopt;
}

ScopeCursorToggle ToggleScopeCursor(const QString& cursorSelect)
{
    ScopeCursorToggle result;
    // Each call flips the state. A kind is taken only when turning on, so turning off, or any
    // other text, keeps the last kind, which is returned either way.
    result.on = g_CursorOn == 0;
    g_CursorOn = result.on ? 1 : 0;
    if (result.on)
        if (const auto kind = LookupCursorKind(cursorSelect))
            g_CursorKind = static_cast<int16_t>(*kind);
    result.kind = g_CursorKind;
    return result;
}

ScopeRunConfig MakeRunConfig(const ScopeSettings& settings, const ScopeRunConfig& previous)
{
    ScopeRunConfig run;
    run.mode = settings.mode;
    // Kinds start as the previous run's, so a disabled channel, or one whose item matches nothing,
    // keeps its old kind.
    run.kind = previous.kind;
    for (int ch = 0; ch < 4; ++ch) {
        const ScopeChannelSettings& c = settings.channel[ch];
        run.enabled[ch] = c.enabled;
        run.visible[ch] = c.show;
        run.color[ch] = c.color.isValid() ? c.color : DefaultChannelColor(ch);
        if (c.enabled)
            if (auto item = LookupChannelItem(c.item))
                run.kind[ch] = item->kind;
    }
    // Single mode starts from the previous period and continuous mode from 0.004 s; a matched
    // "采样时间" replaces either.
    run.period = settings.mode == 1 ? 0.004 : previous.period;
    if (auto p = LookupSamplePeriod(settings.samplePeriod))
        run.period = p->seconds;
    run.indexStep = LookupIndexStep(settings.indexStep).value_or(previous.indexStep);
    // N follows the index step in force, so it is unset only when that step is none of 1, 2, 3, 4,
    // 5 or 10, as with ScopeRunConfig's default 0.
    run.pointCount = PointCountForIndexStep(run.indexStep);
    return run;
}

void ResetScopeSettingsGlobals()
{
    g_CurveVisible[0] = 1;
    for (int ch = 1; ch < 4; ++ch)
        g_CurveVisible[ch] = 0;
    g_CursorOn = 0;
    g_CursorKind = 0;
    // An empty function makes ReadScopeSettings fall back to InitialScopeSettings.
    SetScopeSettingsSource({});
}
