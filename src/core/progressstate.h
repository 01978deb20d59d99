#pragma once
// The progress of the running data exchange, shown by the progress window. Any thread.
#include <QString>
#include <atomic>
#include <cstdint>

// Progress state: the starter fills it, the worker and the reply parser advance g_ProgressCount
// up to g_ProgressMax; -1 means finished or aborted.
extern std::atomic<int> g_ProgressCount;
extern std::atomic<int16_t> g_ProgressMax;

void SetProgressTitle(const QString& title);
QString ProgressTitle();
// The status line; a worker may change it while the window is open.
void SetProgressText(const QString& text);
QString ProgressText();

// Fills the progress state for a new exchange: title, text, range 0..max, and the first position
// (one twenty-fifth of the range).
void StartProgress(const QString& title, const QString& text, int max);

// The count's other writers, here only: the range alone, a step forward (the worker and the reply
// parser), the end (-1: finished or aborted) and back to 0 (a scope view, a scope start).
void SetProgressMax(int max);
void AdvanceProgress(int by);
void EndProgress();
void ClearProgressCount();
// The count the last EndProgress found: where the exchange got to before it ended.
int ProgressCountAtEnd();

// Puts the globals declared here back to their start values: the progress count, range, title and
// text.
void ResetProgressGlobals();
