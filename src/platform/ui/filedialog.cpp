/*
 * Routes file dialogs and yes/no questions through replaceable handlers kept in file-level
 * std::function objects: when one is set, RunFileDialog or AskQuestion calls it instead of showing
 * a Qt dialog. Each Set function swaps in the new handler and returns the old one, so a caller can
 * restore it. Both Qt paths run through ExecModalBox, and RunFileDialog adds the default suffix to
 * a saved name whichever path answered.
 */
#include "platform/ui/filedialog.h"

#include "platform/profile.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ui {
namespace {
FileDialogHandler g_fileHandler;
QuestionHandler g_questionHandler;
} // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    FileDialogHandler previous = std::move(g_fileHandler);
    g_fileHandler = std::move(handler);
    return previous;
}

namespace {

std::optional<QString> ShowFileDialog(const FileDialogRequest& request)
{
    const bool save = request.kind == FileDialogKind::Save;
    auto* dialog = new QFileDialog(ModalParent(request.owner));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.kind == FileDialogKind::Folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    }
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    dialog->setDefaultSuffix(request.defaultSuffix);
    QStringList chosen;
    // The selection is read in the after callback, because ExecModalBox deletes the dialog before
    // it returns.
    const int result =
        ExecModalBox(dialog, [&chosen](QDialog& d) { chosen = static_cast<QFileDialog&>(d).selectedFiles(); });
    if (result != QDialog::Accepted || chosen.isEmpty())
        return std::nullopt;
    return chosen.constFirst();
}

} // namespace

std::optional<QString> RunFileDialog(const FileDialogRequest& request)
{
    std::optional<QString> path;
    if (g_fileHandler) {
        // Called through a copy, so a handler that installs another one while it runs does not
        // destroy the function being executed.
        FileDialogHandler handler = g_fileHandler;
        path = handler(request);
    } else {
        path = ShowFileDialog(request);
    }
    if (!path || path->isEmpty())
        return std::nullopt;
    // With the suffix "dat", "log" becomes "log.dat", while "log.txt" is kept as it is.
    if (request.kind == FileDialogKind::Save && !request.defaultSuffix.isEmpty() &&
        QFileInfo(*path).suffix().isEmpty())
        *path += QLatin1Char('.') + request.defaultSuffix;
    return path;
}

QuestionHandler SetQuestionHandler(QuestionHandler handler)
{
    QuestionHandler previous = std::move(g_questionHandler);
    g_questionHandler = std::move(handler);
    return previous;
}

bool AskQuestion(QWidget* owner, const QString& text)
{
    if (g_questionHandler) {
        QuestionHandler handler = g_questionHandler;
        return handler(text, owner);
    }
    auto* box = new QMessageBox(QMessageBox::Question, platform::AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                ModalParent(owner));
    // No is the default, so pressing Enter declines.
    box->setDefaultButton(QMessageBox::No);
    FitCaption(box, box->windowTitle());
    return ExecModalBox(box) == QMessageBox::Yes;
}

} // namespace ui
