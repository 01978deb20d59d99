#include "common/clicks.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

void LeftClick(QWidget* w, const QPointF& at, Qt::KeyboardModifiers keys)
{
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, keys);
    QCoreApplication::sendEvent(w, &release);
}
