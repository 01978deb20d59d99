// Boxes handed over by a worker: each is the program's own modal box, and they come in turn; and
// every box, whoever shows it, is wide enough for its caption in a title bar.
#include "common/pump.h"
#include "common/qtprint.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(WorkerBoxes, TwoBoxesFromAWorkerComeOneAfterTheOtherOwnedByTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.show();
    ui::SetMainWindow(&mainWindow);
    const ui::MessageBoxHandler previous = ui::SetMessageBoxHandler({});

    QStringList seen;
    int mostOpenAtOnce = 0;
    QTimer answerer;
    answerer.setInterval(5);
    int rounds = 0;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                ++open;
        mostOpenAtOnce = std::max(mostOpenAtOnce, open);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || ++rounds < 6)
            return;
        rounds = 0;
        seen << box->text() + (box->parentWidget() == &mainWindow ? QString() : QStringLiteral(" (not the main window's)"));
        box->button(QMessageBox::Ok)->click();
    });
    answerer.start();

    std::thread worker([] {
        ui::ShowMessageBox(QStringLiteral("写串口失败!"));
        ui::ShowMessageBox(QStringLiteral("0x03指令读串口失败！"));
    });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return seen.size() == 2 && !QApplication::activeModalWidget(); }, 10000));

    EXPECT_EQ(seen, (QStringList{QStringLiteral("写串口失败!"), QStringLiteral("0x03指令读串口失败！")}));
    EXPECT_EQ(mostOpenAtOnce, 1);
    EXPECT_EQ(ui::OpenModalBoxes(), 0);
    ui::SetMessageBoxHandler(previous);
    ui::SetMainWindow(nullptr);
}

// The width a title bar needs to show the caption whole: the text as title bars draw it (bold, in
// their font) beside the window's icon and its three buttons (30 pixels each).
int TitleBarWidth(const QString& caption)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 4 * 30;
}

struct SeenBox {
    QString caption;
    QString text;
    int width = 0;
};

// Every kind of box at the program's default font: its caption is the program's title, and the
// box is at least as wide as a title bar needs for it.
TEST(BoxCaptions, EveryBoxIsWideEnoughForItsCaption)
{
    QWidget mainWindow;
    mainWindow.show();
    ui::SetMainWindow(&mainWindow);
    const ui::MessageBoxHandler previousBoxes = ui::SetMessageBoxHandler({});
    const ui::QuestionHandler previousQuestions = ui::SetQuestionHandler({});

    std::vector<SeenBox> seen;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen.push_back({box->windowTitle(), box->text(), box->width()});
        box->button(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok)->click();
    });
    answerer.start();

    const auto expectOne = [&](const char* what, const QString& text) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(PumpUntil(
            [&] { return !seen.empty() && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 10000));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, QStringLiteral("启衡驱动-沃澜"));
        EXPECT_EQ(seen[0].text, text);
        EXPECT_GE(seen[0].width, TitleBarWidth(seen[0].caption)) << seen[0].width;
        seen.clear();
    };

    // Short texts make narrow boxes: the GUI thread's own, one over a modal dialog, a worker's, a
    // question.
    ui::ShowMessageBox(QStringLiteral("数据越界!\rFn_5"));
    expectOne("box", QStringLiteral("数据越界!\nFn_5"));
    ui::ShowMessageBox(&mainWindow, QStringLiteral("OK"));
    expectOne("owned box", QStringLiteral("OK"));
    {
        QDialog dialog(&mainWindow);
        dialog.setModal(true);
        dialog.show();
        ui::ShowMessageBox(&dialog, QStringLiteral("帮助对话框"));
        expectOne("box over a dialog", QStringLiteral("帮助对话框"));
    }
    std::thread([] { ui::ShowMessageBox(QStringLiteral("写串口失败!")); }).join();
    expectOne("worker's box", QStringLiteral("写串口失败!"));
    QTimer::singleShot(0, [] { ui::AskQuestion(nullptr, QStringLiteral("覆盖？")); });
    expectOne("question", QStringLiteral("覆盖？"));

    ui::SetQuestionHandler(previousQuestions);
    ui::SetMessageBoxHandler(previousBoxes);
    ui::SetMainWindow(nullptr);
}

} // namespace
