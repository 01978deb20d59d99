#pragma once
// State of the parameter editor's commands: the ribbon's "参数选择" and "数值检查", which
// database file the editor loads, and the start pause of a transfer.
#include <QString>
#include <atomic>

// "参数选择" (two-axis drive): 0 "F参数(1#轴)", 1 "F参数(2#轴)", 2 "P参数".
extern std::atomic<int> g_ParamTableSelect;
// "数值检查": 1 makes a write check every value against its limits first. 0 at start.
extern std::atomic<int> g_RangeCheckEnabled;

// 1: the editor loads g_ParamDbFile (chosen by "打开"); 0: the program's own database.
extern std::atomic<int> g_UseOpenedParamDb;
// The file "打开" chose. GUI thread.
extern QString g_ParamDbFile;
// The file the editor's list was loaded from (saves go there). GUI thread.
extern QString g_ParamDbPath;

// The motor code (three digits) whose column of DefaultParameters the default write and the compare
// use; the compare and default dialog sets it, and it keeps the last code. GUI thread.
extern QString g_DefaultMotorCode;

// Pause of a transfer before its first frame, in seconds (1 s; tests may shorten it). The
// worker waits it, not the GUI thread.
extern std::atomic<double> g_ParamStartPauseSeconds;
constexpr double PARAM_START_PAUSE_DEFAULT_SECONDS = 1.0;

// Puts the globals declared here back to their start values: the table selection, the range check,
// the opened database and the start pause.
void ResetParamStateGlobals();
