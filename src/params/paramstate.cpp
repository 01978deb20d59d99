/*
 * Defines the parameter editor's shared command state with its start values and puts every one of
 * them back to those values; the strings belong to the GUI thread.
 */
#include "params/paramstate.h"

std::atomic<int> g_ParamTableSelect{0};
std::atomic<int> g_RangeCheckEnabled{0};
std::atomic<int> g_UseOpenedParamDb{0};
QString g_ParamDbFile;
QString g_ParamDbPath;
QString g_DefaultMotorCode;
std::atomic<double> g_ParamStartPauseSeconds{PARAM_START_PAUSE_DEFAULT_SECONDS};

// Clears the motor code as well.
void ResetParamStateGlobals()
{
    g_ParamTableSelect = 0;
    g_RangeCheckEnabled = 0;
    g_UseOpenedParamDb = 0;
    g_ParamDbFile.clear();
    g_ParamDbPath.clear();
    g_DefaultMotorCode.clear();
    g_ParamStartPauseSeconds = PARAM_START_PAUSE_DEFAULT_SECONDS;
}
