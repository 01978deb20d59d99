#include "platform/ui/messagebox.h"

#include "platform/profile.h"
#include "platform/ui/uibridge.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>
#include <cstdio>
#include <deque>
#include <mutex>

namespace ui {
namespace {
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

// GUI thread only.
QPointer<QWidget> g_mainWindow;
int g_openBoxes = 0;
// Boxes handed over by workers, shown one after the other: a failure that a send and the read
// after it both report gives two boxes in turn, never one over the other.
std::deque<std::function<void()>> g_workerBoxes;
bool g_showingWorkerBoxes = false;

void ShowWorkerBox(std::function<void()> show)
{
    g_workerBoxes.push_back(std::move(show));
    if (g_showingWorkerBoxes)
        return;
    g_showingWorkerBoxes = true;
    while (!g_workerBoxes.empty()) {
        std::function<void()> next = std::move(g_workerBoxes.front());
        g_workerBoxes.pop_front();
        next();
    }
    g_showingWorkerBoxes = false;
}

// Room a title bar takes besides its text: the window icon and three buttons, with margins.
constexpr int kTitleBarChrome = 140;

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

// A carriage return alone breaks the line, as the texts are written.
QString DisplayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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

int ExecDialog(QDialog* dialog, const std::function<void(QDialog&)>& after)
{
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    if (!guard)
        return result;
    if (after)
        after(*dialog);
    delete dialog;
    return result;
}

int ExecModalBox(QDialog* dialog, const std::function<void(QDialog&)>& after)
{
    ++g_openBoxes;
    const int result = ExecDialog(dialog, after);
    --g_openBoxes;
    return result;
}

int OpenModalBoxes() { return g_openBoxes; }

void FitCaption(QDialog* box, const QString& caption)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    // Title bars draw their text bold, often larger than the box's own font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(caption) + kTitleBarChrome;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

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
        auto* box = new QMessageBox(ToQtIcon(request.icon), request.caption, DisplayText(request.text),
                                    QMessageBox::Ok, parent);
        FitCaption(box, request.caption);
        ExecModalBox(box);
    };
    // A worker never waits for the GUI thread: the box is handed over and the worker goes on
    // (it has stopped its exchange before it says why). The GUI thread may be joining it.
    if (IsGuiThread())
        show();
    else
        RunOnGuiThread([show] { ShowWorkerBox(show); });
}

} // namespace ui
