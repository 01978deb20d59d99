#pragma once
// A form's page that scrolls when the window is smaller than its controls.
#include <QWidget>

namespace ui {

// Fills owner with a scroll area (named "scroll") and returns the widget inside it, on which the
// form lays out its controls.
QWidget* MakeScrollingForm(QWidget* owner);

} // namespace ui
