// The scope's settings come from a snapshot of the pane's items while the pane exists.
#include "common/scopepanefixture.h"

#include "scope/customproperties.h"
#include "scope/scopeacquisition.h"
#include "scope/scopestate.h"

namespace {

class PaneReader : public ScopePaneTest {};

TEST_F(PaneReader, ReadsTheItemsThenTheInitialValues)
{
    LoadSettings(ScopeSettingsTexts());
    MakePane();
    ASSERT_NE(g_pPropCh2Enable, nullptr);
    g_pPropCh2Enable->SetValue(true);
    g_pPropCh2Item->SetValue(QStringLiteral("Dn_3"));
    g_pPropCh2Show->SetValue(false);
    g_pPropCh3Color->SetColor(QColor(1, 2, 3));
    g_pPropSamplePeriod->SetValue(QStringLiteral("2ms/point"));
    g_pPropIndexStep->SetValue(QStringLiteral("4"));
    g_pPropRetryLimit->SetValue(QStringLiteral("15"));
    g_pPropTriggerMode->SetValue(QStringLiteral("标准"));
    g_pPropTriggerSource->SetValue(QStringLiteral("通道3"));
    g_pPropTriggerDelay->SetValue(QStringLiteral("500us"));
    g_pPropTriggerEdge->SetValue(QStringLiteral("下降沿"));
    g_pPropProgressBar->SetValue(true);
    g_pPropContAxis->SetValue(QStringLiteral("2#轴"));
    // The trigger value is a global rather than a pane item, and the read takes it from there.
    g_TriggerValue = -250;  // as the trigger value dialog leaves it

    // channel[1] holds channel 2 and channel[2] holds channel 3.
    const ScopeSettings s = ReadScopeSettings();
    EXPECT_TRUE(s.channel[1].enabled);
    EXPECT_EQ(s.channel[1].item, QStringLiteral("Dn_3"));
    EXPECT_FALSE(s.channel[1].show);
    EXPECT_EQ(s.channel[2].color, QColor(1, 2, 3));
    EXPECT_EQ(s.samplePeriod, QStringLiteral("2ms/point"));
    EXPECT_EQ(s.indexStep, QStringLiteral("4"));
    EXPECT_EQ(s.retryLimit, QStringLiteral("15"));
    EXPECT_EQ(s.triggerMode, QStringLiteral("标准"));
    EXPECT_EQ(s.triggerSource, QStringLiteral("通道3"));
    EXPECT_EQ(s.triggerDelay, QStringLiteral("500us"));
    EXPECT_EQ(s.triggerEdge, QStringLiteral("下降沿"));
    EXPECT_TRUE(s.progressBar);
    EXPECT_EQ(s.contAxis, QStringLiteral("2#轴"));
    EXPECT_EQ(s.triggerValue, -250);
    // A snapshot: later changes of the items do not reach it.
    g_pPropSamplePeriod->SetValue(QStringLiteral("5ms/point"));
    EXPECT_EQ(s.samplePeriod, QStringLiteral("2ms/point"));
    // The pane's own getter sees the new value, so the difference above comes from the copy and
    // not from an item that ignored the change.
    EXPECT_EQ(pane->GetScopeSettings().samplePeriod, QStringLiteral("5ms/point"));

    // Without the pane: the initial values, and no item is touched.
    pane.reset();
    ASSERT_EQ(g_pPropCh2Enable, nullptr);
    const ScopeSettings initial = InitialScopeSettings();
    const ScopeSettings after = ReadScopeSettings();
    EXPECT_EQ(after.samplePeriod, initial.samplePeriod);
    // After the reset the trigger value is still the global's -250, not an initial value.
    EXPECT_EQ(after.triggerValue, -250);
    EXPECT_EQ(after.channel[1].item, initial.channel[1].item);
    // The initial trigger delay is the text "0".
    EXPECT_EQ(after.triggerDelay, QStringLiteral("0"));
    // Puts the global back to 0 so that later tests do not inherit -250.
    g_TriggerValue = 0;
}

} // namespace
