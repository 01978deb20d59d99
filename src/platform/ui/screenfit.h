#pragma once
// Windows kept within the part of a screen that windows may use (its available area: the screen
// without the desktop's panels).
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// A window's rectangle, frame included, made no larger than area and then moved into it; a
// rectangle that lies within area stays as it is. An empty area changes nothing.
QRect FitIntoArea(const QRect& frame, const QRect& area);

// Moves a window, and makes it smaller where it must be, so that it lies within area, frame
// included (FitIntoArea). A window that lies within area already stays as it is.
void FitWindowIntoArea(QWidget* window, const QRect& area);

// The least size a window's client area may be given so that the window, with its frame, can
// still lie within area: what its contents need, or less where that is more than area holds.
QSize MinimumWithinArea(const QSize& needed, const QMargins& frame, const QRect& area);

} // namespace ui
