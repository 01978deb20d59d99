#pragma once
// Shared state resets and small builders for the scope tests.
#include "common/programreset.h"
#include "link/serialport.h"
#include "scope/scopedata.h"
#include "scope/scopesettings.h"
#include "scope/scopestate.h"

#include <array>
#include <gtest/gtest.h>
#include <initializer_list>

namespace scopetest {

// Puts every program-wide input of the processing and the view back to a known state.
inline void ResetScopeGlobals()
{
    ResetProgramState();
    for (int ch = 0; ch < 4; ++ch) {
        g_SmoothFilter.Window[ch] = 1;
        g_CurveVisible[ch] = 1;
    }
    g_RatedSpeed = 3000;
    g_RatedCurrent = 2.5;
}

// A run of the given mode with the listed channels (0..3) enabled and shown.
inline ScopeRunConfig MakeRun(int mode, std::initializer_list<int> channels, double period = 0.001,
                          std::array<uint8_t, 4> kinds = {0, 0, 0, 0})
{
    ScopeRunConfig c;
    c.mode = mode;
    for (int ch : channels) {
        c.enabled[ch] = true;
        c.visible[ch] = true;
    }
    c.kind = kinds;
    c.period = period;
    c.indexStep = 1;
    c.pointCount = 2047;
    for (int ch = 0; ch < 4; ++ch)
        c.color[ch] = DefaultChannelColor(ch);
    return c;
}

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScopeGlobals(); }
    void TearDown() override { ResetScopeGlobals(); }
};

} // namespace scopetest
