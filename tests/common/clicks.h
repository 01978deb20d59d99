#pragma once
// A click of the left button as the user makes it: press and release at one point of a widget.
#include <QPointF>
#include <Qt>

class QWidget;

// Sends the press and the release to w at its local point at, with the keys held.
void LeftClick(QWidget* w, const QPointF& at, Qt::KeyboardModifiers keys = Qt::NoModifier);
