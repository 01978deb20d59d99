// Boxes handed over by a worker: each is the program's own modal box, and they come in turn.
#include "common/pump.h"
#include "common/qtprint.h"
#include "platform/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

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

} // namespace
