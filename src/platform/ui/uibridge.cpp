#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif

#ifdef CORVANE_TSAN
#include <mutex>
#endif

namespace ui {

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
#else
HandOffScope::HandOffScope() = default;
HandOffScope::~HandOffScope() = default;
#endif

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnGuiThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsGuiThread()) {
        fn();
        return;
    }
    HandOffScope handOff;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void RunOnGuiThreadAndWait(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsGuiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

} // namespace ui
