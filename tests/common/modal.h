#pragma once
// Waiting in a test for a modal dialog that the code under test opens.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <functional>

// Runs open; once a dialog of type T is the modal window, act sees it and it is rejected. True when
// it showed within timeoutMs.
template <class T>
bool RunWithModal(const std::function<void()>& open, const std::function<void(T&)>& act, int timeoutMs = 20000)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        act(*dialog);
        dialog->reject();
    });
    poll.start(10);
    open();
    const QDeadlineTimer deadline(timeoutMs);
    while (!seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return seen;
}
