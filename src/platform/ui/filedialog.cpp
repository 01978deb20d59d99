#include "platform/ui/filedialog.h"

#include "platform/profile.h"

#include <QApplication>
#include <QFileDialog>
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

std::optional<QString> RunFileDialog(const FileDialogRequest& request)
{
    if (g_fileHandler) {
        FileDialogHandler handler = g_fileHandler;
        return handler(request);
    }
    QWidget* owner = request.owner ? request.owner : QApplication::activeWindow();
    const QString path = request.kind == FileDialogKind::Open
                             ? QFileDialog::getOpenFileName(owner, QString(), request.folder, request.filter)
                             : QFileDialog::getSaveFileName(owner, QString(), request.folder, request.filter);
    if (path.isEmpty())
        return std::nullopt;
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
    QMessageBox box(QMessageBox::Question, platform::AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    owner ? owner : QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace ui
