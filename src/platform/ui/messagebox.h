#pragma once
// Message boxes behind one seam: the program shows plain modal OK boxes; tests take them instead.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class BoxIcon { None, Information, Warning, Error };

struct MessageBoxRequest {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::Warning;
    QWidget* owner = nullptr;  // the window the box belongs to; nullptr: the active window
};

using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;

// Routes every box to handler (called on the thread that shows the box) instead of a dialog.
// An empty handler restores the dialogs. Returns the handler that was installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a modal OK box and returns when it is closed. From a worker thread the box is handed to
// the GUI thread and the call returns at once. The caption defaults to the application title.
void ShowMessageBox(const QString& text, BoxIcon icon = BoxIcon::Warning, const QString& caption = {});
// The same, owned by owner (centred on it, modal to it).
void ShowMessageBox(QWidget* owner, const QString& text, BoxIcon icon = BoxIcon::Warning,
                    const QString& caption = {});

} // namespace ui
