#pragma once
// File dialogs behind one seam, as the message boxes are: the program shows Qt's dialogs; tests
// answer them instead.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QWidget* owner = nullptr;  // nullptr: none (see ui::ModalParent)
    QString folder;            // the folder it opens in (Folder: the folder chosen before)
    QString filter;            // Qt filter text, e.g. "All Files (*)"
    QString defaultSuffix;     // added to a saved name typed without one, e.g. "dat"
};

// The chosen path, or nullopt when the user cancelled. A save dialog has asked before it
// returns an existing file.
using FileDialogHandler = std::function<std::optional<QString>(const FileDialogRequest&)>;

// Routes every file dialog to handler instead; an empty handler restores the dialogs. Returns
// the handler installed before. GUI thread.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Shows a modal file dialog (GUI thread) and returns the chosen path or nullopt on cancel.
std::optional<QString> RunFileDialog(const FileDialogRequest& request);

// ---- Yes/no questions ------------------------------------------------------------------------

// True for yes.
using QuestionHandler = std::function<bool(const QString& text, QWidget* owner)>;
QuestionHandler SetQuestionHandler(QuestionHandler handler);
// A modal yes/no box with the application title as caption; the default button is "no".
bool AskQuestion(QWidget* owner, const QString& text);

} // namespace ui
