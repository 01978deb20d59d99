#pragma once
// Hands work to the GUI thread. Widgets may only be touched there.
#include <functional>

namespace ui {

bool IsGuiThread();
// Runs fn on the GUI thread: at once when already there, else queued; returns at once.
void RunOnGuiThread(std::function<void()> fn);
// Runs fn on the GUI thread and returns when it is done (direct call on the GUI thread,
// where a blocking queued call would deadlock).
void RunOnGuiThreadAndWait(std::function<void()> fn);

} // namespace ui
