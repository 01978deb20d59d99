#include "platform/handoff.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif

#ifdef CORVANE_TSAN
#include <mutex>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

#ifdef CORVANE_TSAN
namespace {

// Recursive: a slot called directly inside a post may post again.
std::recursive_mutex& HandOffMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Qt calls this on the receiving thread before it delivers any event; false lets delivery go on.
// Only queued calls pass the lock: they are what a post hands over.
bool PassHandOff(void** data)
{
    const auto* event = static_cast<const QEvent*>(data[1]);
    if (event && event->type() == QEvent::MetaCall)
        std::lock_guard<std::recursive_mutex> lock(HandOffMutex());
    return false;
}

void TrackHandOffs() { QInternal::registerCallback(QInternal::EventNotifyCallback, PassHandOff); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(TrackHandOffs)

HandOffScope::HandOffScope() { HandOffMutex().lock(); }
HandOffScope::~HandOffScope() { HandOffMutex().unlock(); }
void HandOffRelease(const void* key) { __tsan_release(const_cast<void*>(key)); }
void HandOffAcquire(const void* key) { __tsan_acquire(const_cast<void*>(key)); }
#else
HandOffScope::HandOffScope() = default;
HandOffScope::~HandOffScope() = default;
void HandOffRelease(const void*) {}
void HandOffAcquire(const void*) {}
#endif

} // namespace platform
