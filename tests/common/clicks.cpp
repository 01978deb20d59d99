/*
 * Sends synthetic mouse events straight to one widget with sendEvent, so they skip the window
 * system and are handled before each call returns.
 */
#include "common/clicks.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

void LeftClick(QWidget* w, const QPointF& at, Qt::KeyboardModifiers keys)
{
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(w, &press);
    // The release carries NoButton as the buttons still held, because the left one has just gone
    // up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(w, &release);
}

void LeftDrag(QWidget* w, const QPointF& from, const std::vector<QPointF>& globalThrough)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QPointF last = w->mapToGlobal(from);
    for (const QPointF& global : globalThrough) {
        // The widget may have moved under the cursor meanwhile (a window that follows it).
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        last = global;
    }
    // The release lands on the last screen point, or on the press point when globalThrough is
    // empty, mapped with the widget's current position.
    QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(last), last, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}
