#pragma once
// One reset of the whole program state between tests: every module's globals back to their start
// values (the port closed, the busy flags down, the settings texts empty). Fixtures call it in
// SetUp and TearDown and then set only what their tests need.
void ResetProgramState();
