/*
 * Builds the fixed option lists of the settings pane, each from UTF-8 literals through Texts, and
 * picks a list item's initial text from a stored row. Each call builds a fresh list, and the order
 * of the texts is the order the pane shows. ScopeListInitialText compares whole texts, so changing
 * a literal here changes which stored settings rows are still recognised on load. The Chinese
 * texts and the "Fn_xx (min,max)" texts are used as they stand, both as shown choices and as the
 * values kept in settings.
 */
#include "scope/scopeoptions.h"

#include <initializer_list>

namespace {

// Each literal is read as UTF-8, so the non-ASCII texts depend on the narrow literals being UTF-8
// encoded.
QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

} // namespace

QStringList ScopeChannelItemOptions(bool withCurrentItems)
{
    // The numbered names use lower-case hex without padding: 10 gives "Dn_a" and 31 gives "Dn_1f",
    // and "Fn_0" is written without the zero padding of the tuning texts' "Fn_00".
    QStringList options = Texts({"Position Reference", "Position Feedback", "Position Error", "Speed Reference",
                                 "Speed Feedback", "Speed Error", "Iq Reference", "Iq Feedback"});
    // The four current items go between the fixed eight and the Dn entries, so every Dn and Fn
    // entry moves four places down when they are offered; only text, not position, identifies an
    // item.
    if (withCurrentItems)
        options += Texts({"Iu Wide Range", "Iw Wide Range", "Iu Small Range", "Iw Small Range"});
    for (int n = 0; n <= 0x1f; ++n)
        options.append(QStringLiteral("Dn_") + QString::number(n, 16));
    for (int n = 0; n <= 0xff; ++n)
        options.append(QStringLiteral("Fn_") + QString::number(n, 16));
    return options;
}

QStringList ScopeSamplePeriodOptions()
{
    // Twenty periods: steps of 125us up to 2ms, then 3, 4, 5 and 10ms.
    return Texts({"125us/point", "250us/point", "375us/point", "500us/point", "625us/point", "750us/point",
                  "875us/point", "1ms/point", "1.125ms/point", "1.25ms/point", "1.375ms/point", "1.5ms/point",
                  "1.625ms/point", "1.75ms/point", "1.875ms/point", "2ms/point", "3ms/point", "4ms/point",
                  "5ms/point", "10ms/point"});
}

QStringList ScopeIndexStepOptions() { return Texts({"1", "2", "3", "4", "5", "10"}); }

QStringList ScopeRetryLimitOptions()
{
    // Eighteen limits: every value from 1 to 10, then steps of 5 up to 50.
    return Texts({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20", "25", "30", "35", "40", "45", "50"});
}

QStringList ScopeTriggerModeOptions() { return Texts({"自动", "标准"}); }

QStringList ScopeTriggerSourceOptions() { return Texts({"通道1", "通道2", "通道3", "通道4"}); }

QStringList ScopeTriggerDelayOptions()
{
    return Texts({"None", "125us", "250us", "375us", "500us", "625us", "750us", "875us", "1ms"});
}

QStringList ScopeTriggerEdgeOptions() { return Texts({"上升沿", "下降沿"}); }

QStringList ScopeTuningOptions()
{
    // Fifty-six texts whose bounds are part of the text itself. The numbers are not contiguous;
    // for example, the list jumps from Fn_04 to Fn_09 and from Fn_39 to Fn_44.
    return Texts({"Fn_00 (1,10)",       "Fn_01 (100,8000)",   "Fn_02 (1,20)",       "Fn_03 (1,10000)",
                  "Fn_04 (0,1000)",     "Fn_09 (100,1000)",   "Fn_0a (200,5000)",   "Fn_0b (0,511)",
                  "Fn_0c (0,1000)",     "Fn_0d (-2000,2000)", "Fn_0e (0,1)",        "Fn_0f (1,9999)",
                  "Fn_10 (1,9999)",     "Fn_11 (0,2000)",     "Fn_12 (1,1000)",     "Fn_13 (0,1000)",
                  "Fn_14 (1,100)",      "Fn_15 (1,1000)",     "Fn_16 (0,1000)",     "Fn_17 (0,8000)",
                  "Fn_18 (10,200)",     "Fn_19 (8,8192)",     "Fn_1a (100,10000)",  "Fn_1b (1,1000)",
                  "Fn_1c (0,1000)",     "Fn_1d (0,10000)",    "Fn_1e (0,1000)",     "Fn_1f (0,1)",
                  "Fn_20 (32,1024)",    "Fn_21 (32,1024)",    "Fn_22 (0,1000)",     "Fn_23 (0,2000)",
                  "Fn_24 (0,8000)",     "Fn_25 (0,1)",        "Fn_26 (10,100)",     "Fn_27 (-1000,1000)",
                  "Fn_28 (0,1)",        "Fn_29 (0,300)",      "Fn_2a (0,1)",        "Fn_2b (0,300)",
                  "Fn_2c (0,300)",      "Fn_2d (0,3000)",     "Fn_2e (1,6)",        "Fn_2f (1,2500)",
                  "Fn_30 (0,5000)",     "Fn_31 (0,5000)",     "Fn_32 (0,4)",        "Fn_33 (-6000,6000)",
                  "Fn_34 (0,1)",        "Fn_35 (-6000,6000)", "Fn_36 (0,1)",        "Fn_37 (-6000,6000)",
                  "Fn_38 (0,1)",        "Fn_39 (-6000,6000)", "Fn_44 (0,2)",        "Fn_e0 (0,1)"});
}

QStringList ScopeCursorOptions() { return Texts({"X", "Y", "X+Y"}); }

// The continuous-mode lists and the data format each have one entry, so the pane shows a choice
// with a single value.
QStringList ScopeContTypeOptions() { return Texts({"方波"}); }

QStringList ScopeContTargetOptions() { return Texts({"速度"}); }

QStringList ScopeContAxisOptions() { return Texts({"1#轴", "2#轴"}); }

QStringList ScopeImageFormatOptions() { return Texts({"JPEG", "BMP"}); }

QStringList ScopeDataFormatOptions() { return Texts({"XLS"}); }

QString ScopeListInitialText(const QString& rowText, const QStringList& options, const QString& fallback)
{
    // The match is exact and case-sensitive: "x" does not match "X", and a text with trailing
    // spaces falls back.
    return options.contains(rowText) ? rowText : fallback;
}
