#include "platform/ui/messagebox.h"

#include "platform/profile.h"
#include "platform/ui/uibridge.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <mutex>

namespace ui {
namespace {
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

// GUI thread only.
QPointer<QWidget> g_mainWindow;
int g_openBoxes = 0;

QMessageBox::Icon ToQtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

void SetMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* MainWindow() { return g_mainWindow.data(); }

QWidget* ModalParent(QWidget* owner)
{
    if (owner) {
        QWidget* window = owner->window();
        if (window == g_mainWindow.data() || window->isModal())
            return window;
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return g_mainWindow.data();
}

int ExecModalBox(QDialog* dialog, const std::function<void(QDialog&)>& after)
{
    QPointer<QDialog> guard(dialog);
    ++g_openBoxes;
    const int result = dialog->exec();
    --g_openBoxes;
    if (!guard)
        return result;
    if (after)
        after(*dialog);
    delete dialog;
    return result;
}

int OpenModalBoxes() { return g_openBoxes; }

void ShowMessageBox(const QString& text, BoxIcon icon, const QString& caption)
{
    ShowMessageBox(nullptr, text, icon, caption);
}

void ShowMessageBox(QWidget* owner, const QString& text, BoxIcon icon, const QString& caption)
{
    MessageBoxRequest request{text, caption.isEmpty() ? platform::AppTitle() : caption, icon, owner};
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) {
        handler(request);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
        return;
    }
    // An owner that goes before the box is shown leaves the box to the window in front.
    QPointer<QWidget> ownerAlive(owner);
    const bool hadOwner = owner != nullptr;
    auto show = [request, ownerAlive, hadOwner] {
        QWidget* parent = ModalParent(hadOwner && ownerAlive ? ownerAlive.data() : nullptr);
        auto* box = new QMessageBox(ToQtIcon(request.icon), request.caption, request.text,
                                    QMessageBox::Ok, parent);
        ExecModalBox(box);
    };
    // A worker never waits for the GUI thread: the box is handed over and the worker goes on
    // (it has stopped its exchange before it says why). The GUI thread may be joining it.
    if (IsGuiThread())
        show();
    else
        RunOnGuiThread(show);
}

} // namespace ui
