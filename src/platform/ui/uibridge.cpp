/*
 * Decides where a callable runs: directly when there is no application object or the caller is
 * already on the application's thread, otherwise queued to the application object, either
 * returning at once or blocking until the call is done.
 */
#include "platform/ui/uibridge.h"

#include "platform/handoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ui {

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object every thread counts as the GUI thread, so both run functions
    // then call fn directly.
    return !app || QThread::currentThread() == app->thread();
}

void RunOnGuiThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsGuiThread()) {
        fn();
        return;
    }
    platform::HandOffScope handOff;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void RunOnGuiThreadAndWait(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsGuiThread()) {
        fn();
        return;
    }
    platform::BlockingQueuedCall(app, std::move(fn));
}

} // namespace ui
