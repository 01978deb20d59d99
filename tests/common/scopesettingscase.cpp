/*
 * Fills one ScopeSettings field by field: each of the four channels is shown in its default color,
 * and every text other than the items, indexStep and triggerDelay gets a fixed value.
 */
#include "common/scopesettingscase.h"

ScopeSettings SingleModeSettings(const std::array<const char*, 4>& items, unsigned enabledMask, const char* indexStep,
                                 const char* triggerDelay)
{
    ScopeSettings s;
    s.mode = 0;
    for (int ch = 0; ch < 4; ++ch) {
        // Bit ch of the mask turns channel ch on; mask 5 (binary 101) turns on channels 0 and 2
        // only.
        s.channel[ch].enabled = (enabledMask >> ch) & 1u;
        s.channel[ch].item = QString::fromLatin1(items[static_cast<size_t>(ch)]);
        s.channel[ch].color = DefaultChannelColor(ch);
        s.channel[ch].show = true;
    }
    s.samplePeriod = QStringLiteral("1ms/point");
    s.indexStep = QString::fromLatin1(indexStep);
    s.retryLimit = QStringLiteral("5");
    s.triggerMode = QStringLiteral("自动");
    s.triggerSource = QStringLiteral("通道1");
    s.triggerDelay = QString::fromLatin1(triggerDelay);
    s.triggerEdge = QStringLiteral("上升沿");
    s.progressBar = false;
    s.contType = QStringLiteral("方波");
    s.contTarget = QStringLiteral("速度");
    s.contAxis = QStringLiteral("1#轴");
    return s;
}
