#pragma once
// Message boxes behind one seam: the program shows plain modal OK boxes; tests take them instead.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace ui {

enum class BoxIcon { None, Information, Warning, Error };

struct MessageBoxRequest {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::Warning;
    QWidget* owner = nullptr;  // the window the box belongs to (see ModalParent); nullptr: none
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

// ---- Owners of modal boxes and dialogs (GUI thread) --------------------------------------------

// The program's main window: it owns the boxes that have no owner of their own that outlives them.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// The parent a modal box or dialog opened for owner gets. Only a window that cannot go while the
// box is open: owner's window when it is the main window or a modal dialog (a box opened over it
// returns before it can); without an owner, the modal dialog in front; otherwise the main window.
// Never a modeless window such as a progress window, which closes by itself.
QWidget* ModalParent(QWidget* owner);

// Runs dialog (made with new) modally and deletes it afterwards. A dialog whose parent is deleted
// under it ends its loop and is gone; after(dialog) then does not run. Returns exec's result. For a
// dialog that stays open a while (a window beside it may close meanwhile): not counted as a box.
int ExecDialog(QDialog* dialog, const std::function<void(QDialog&)>& after = {});

// Runs dialog (made with new, parented by ModalParent) modally, counted among the open boxes,
// and deletes it afterwards. A dialog whose parent is deleted under it ends its loop and is gone;
// after(dialog) then does not run. Returns exec's result.
int ExecModalBox(QDialog* dialog, const std::function<void(QDialog&)>& after = {});

// Modal boxes and dialogs open now, run by ExecModalBox. A window that has to close while one is
// open waits until they have returned.
int OpenModalBoxes();

// Makes a box at least wide enough to show caption whole in a title bar with its buttons.
void FitCaption(QDialog* box, const QString& caption);

} // namespace ui
