#pragma once
// A click of the left button as the user makes it: press and release at one point of a widget;
// and a drag with it held.
#include <QPointF>
#include <Qt>
#include <vector>

class QWidget;

// Sends the press and the release to w at its local point at, with the keys held.
void LeftClick(QWidget* w, const QPointF& at, Qt::KeyboardModifiers keys = Qt::NoModifier);
// Presses the left button over w at its local point from, moves the cursor through the screen
// points given and releases it at the last: every event goes to w, which holds the mouse from the
// press on.
void LeftDrag(QWidget* w, const QPointF& from, const std::vector<QPointF>& globalThrough);
