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

// Held by a thread while it posts to another thread through Qt's event queue (a queued call, or a
// signal with a queued connection). Qt is not built for ThreadSanitizer, so the lock of its event
// queue is invisible to it; in a ThreadSanitizer build a queued call passes the same lock on its
// receiving thread before it is delivered, so that what the poster wrote before and while posting
// is seen to happen before the receiver reads it. Never held across a wait for the receiver (a
// blocking queued call). Does nothing in other builds.
class HandOffScope {
public:
    HandOffScope();
    ~HandOffScope();
    HandOffScope(const HandOffScope&) = delete;
    HandOffScope& operator=(const HandOffScope&) = delete;
};

} // namespace ui
