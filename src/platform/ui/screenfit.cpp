/*
 * Keeps window rectangles within a screen area: FitIntoArea shrinks a frame rectangle and then
 * shifts it inside, FitWindowIntoArea applies that to a window, and MinimumWithinArea caps a
 * client size.
 */
#include "platform/ui/screenfit.h"

#include <QWidget>

namespace ui {

QRect FitIntoArea(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    // Shrinking first lets the moves below bring the rectangle fully inside. Example: 1200x900 at
    // 0,0 in a 1024x768 area becomes 1024x768 at 0,0.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

void FitWindowIntoArea(QWidget* window, const QRect& area)
{
    const QRect now = window->frameGeometry();
    const QRect fitted = FitIntoArea(now, area);
    if (fitted == now)
        return;
    // The frame keeps its width around the client area.
    window->resize(fitted.size() - (now.size() - window->size()));
    window->move(fitted.topLeft());
}

QSize MinimumWithinArea(const QSize& needed, const QMargins& frame, const QRect& area)
{
    if (area.isEmpty())
        return needed;
    // expandedTo keeps the result from going negative when the frame is larger than the area.
    return needed.boundedTo(area.size().shrunkBy(frame).expandedTo(QSize(0, 0)));
}

} // namespace ui
