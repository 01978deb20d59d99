#pragma once
// Widgets that set a font of their own (the regular interface font, the menu font) keep it when
// the system font or settings change; FollowFontChanges gives them their font again then.
#include <functional>

class QWidget;

namespace ui {

// Runs apply whenever watched learns of a font change: the application's (the system font or
// settings changed) or its own. A change that apply itself makes does not run it again. The
// watch ends with watched. GUI thread.
void FollowFontChanges(QWidget* watched, std::function<void()> apply);

} // namespace ui
