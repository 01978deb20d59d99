// Modal loops whose owner may go while they run. A view switch asked for just before a dialog came
// up is handled inside the dialog's loop: a dialog that reads the view goes with it, once, and the
// program stays up. Folder and colour choices are made in dialogs owned by a window that outlives
// them, through the program's file dialog seam.
#include "app/mainfrm.h"
#include "common/capture.h"
#include "common/pump.h"
#include "core/messageids.h"
#include "common/framefixture.h"
#include "platform/ui/propertygridcolorproperty.h"
#include "platform/ui/propertygridfileproperty.h"
#include "scope/rvscopeanalyze.h"
#include "scope/rvscopeview.h"
#include "scope/scopepaneitems.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

class ModalOwner : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(MakeFrame(true));
        PumpEvents(3);
    }
    void TearDown() override
    {
        poll.reset();
        frame.reset();
        PumpEvents(3);
        MainFrameTest::TearDown();
    }

    // The modal dialog of type T that comes up next: its parent is noted and it is rejected.
    template <class T>
    void RejectNext(QWidget** parent, bool* seen)
    {
        poll = std::make_unique<QTimer>();
        poll->setInterval(10);
        QObject::connect(poll.get(), &QTimer::timeout, [this, parent, seen] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            *seen = true;
            *parent = dialog->parentWidget();
            poll->stop();
            dialog->reject();
        });
        poll->start();
    }

    std::unique_ptr<QTimer> poll;
};

TEST_F(ModalOwner, TheAnalysisDialogGoesWithTheScopeViewWhenASwitchComesWhileItIsOpen)
{
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    scope->Record().AddPoint(2, 0.1, 1);
    scope->Record().AddPoint(2, 0.2, 3);
    QPointer<CRVScopeView> view(scope);
    // Should the dialog outlive the view it reads, it is closed after a while, and said so.
    bool outlivedTheView = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<RVScopeAnalyze*>(w); dialog && dialog->isVisible()) {
                outlivedTheView = view.isNull();
                dialog->reject();
            }
    });
    guard.start(3000);

    // The home view was picked in the tree just before the analysis came up.
    frame->PostFrameMessage(WM_TREE_SELECT_RV, 0, 0);
    scope->OnAnalyzeCommand();

    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(outlivedTheView);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<RVScopeAnalyze*>(w), nullptr);
    EXPECT_EQ(frame->GetWorkView()->ViewId(), static_cast<unsigned>(IDV_RV_HOME));
    EXPECT_TRUE(frame->isVisible());

    // A later one opens over the new scope view as before.
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    QWidget* parent = nullptr;
    bool seen = false;
    RejectNext<RVScopeAnalyze>(&parent, &seen);
    frame->GetWorkView<CRVScopeView>()->OnAnalyzeCommand();
    EXPECT_TRUE(seen);
    EXPECT_EQ(parent, frame->GetWorkView<CRVScopeView>());
}

// The scope pane's folder items ask through the file dialog seam, as every file dialog does.
TEST_F(ModalOwner, AFolderItemOfTheScopePaneAsksThroughTheFileDialogSeam)
{
    ASSERT_NE(g_pPropDataPath, nullptr);
    const QString before = g_pPropDataPath->GetValue().toString();
    {
        // A real dialog that opens past the seam is closed, and said so.
        QWidget* unexpectedParent = nullptr;
        bool unexpected = false;
        RejectNext<QFileDialog>(&unexpectedParent, &unexpected);
        FileDialogAnswers files;
        files.Queue(dataDir.path());
        g_pPropDataPath->OnClickButton(QPoint());
        ASSERT_EQ(files.Requests().size(), 1u);
        EXPECT_EQ(files.Requests()[0].kind, ui::FileDialogKind::Folder);
        EXPECT_EQ(files.Requests()[0].folder, before);
        EXPECT_EQ(g_pPropDataPath->GetValue().toString(), dataDir.path());
        EXPECT_FALSE(unexpected);
    }
    // Without the seam the real dialog opens, owned by the frame, not by the pane's surface (which
    // a pane rebuilt or floated may take away); cancelling it changes nothing.
    QWidget* parent = nullptr;
    bool seen = false;
    RejectNext<QFileDialog>(&parent, &seen);
    g_pPropDataPath->OnClickButton(QPoint());
    EXPECT_TRUE(seen);
    EXPECT_EQ(parent, frame.get());
    EXPECT_EQ(g_pPropDataPath->GetValue().toString(), dataDir.path());
}

TEST_F(ModalOwner, TheColourDialogOfAChannelIsOwnedByTheFrame)
{
    ASSERT_NE(g_pPropCh1Color, nullptr);
    const QColor before = g_pPropCh1Color->GetColor();
    QWidget* parent = nullptr;
    bool seen = false;
    RejectNext<QColorDialog>(&parent, &seen);
    // The item offers the automatic colour first: the menu is answered with "Other...".
    bool menuSeen = false;
    QTimer menuPoll;
    menuPoll.setInterval(10);
    QObject::connect(&menuPoll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menuSeen)
            return;
        menuSeen = true;
        menu->setActiveAction(menu->actions().last());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
    });
    menuPoll.start();
    g_pPropCh1Color->OnClickButton(QPoint());
    menuPoll.stop();
    EXPECT_TRUE(menuSeen);
    EXPECT_TRUE(seen);
    EXPECT_EQ(parent, frame.get());
    EXPECT_EQ(g_pPropCh1Color->GetColor(), before);
}

} // namespace
