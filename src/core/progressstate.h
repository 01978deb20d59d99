#pragma once
// The progress of the running data exchange, shown by the progress window. Any thread.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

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

// The watcher (the progress window) is woken on the GUI thread, by a queued call, when the count
// reaches the mark, when the exchange ends, when the text changes and when a busy flag is cleared
// (WakeProgressWatcher): no more than one call is queued at a time. One watcher: a newer one
// replaces the one before; owner names it. GUI thread.
void SetProgressWatcher(const void* owner, std::function<void()> wake);
// Wakes the watcher as the state's own changes do; any thread. The busy flags' writer calls it when
// it clears one: a stop ends the exchange without an end of the progress state.
void WakeProgressWatcher();
// Removes the watcher when owner's is the one set, and the mark with it.
void ClearProgressWatcher(const void* owner);
// The count that is worth a call to owner's watcher (a step that moves its bar); INT_MAX: none.
// Nothing when owner's watcher is not the one set.
void SetProgressMark(const void* owner, int count);

// Puts the globals declared here back to their start values: the progress count, range, title and
// text; no watcher, no mark.
void ResetProgressGlobals();
