// The main frame's parts: docking panes, status bar and its icons, the ribbon's command routing,
// the optional user images and the window layout kept in the profile.
#include "app/mainfrm.h"
#include "app/outputwnd.h"
#include "core/programstate.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "link/serialconnect.h"
#include "platform/profile.h"
#include "platform/ui/dockablepane.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/statusbar.h"
#include "app/panes/rvpaneview.h"
#include "scope/scopesettingspane.h"
#include "scope/rvscopewatchview.h"
#include "tools/debugpane.h"
#include "scope/rvscopeview.h"
#include "tools/debugview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <vector>

namespace {

class MainFrame : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // ASSERT_TRUE in SetUp ends the test before its body when MakeFrame fails, so no test body
        // ever dereferences a frame that was not made.
        ASSERT_TRUE(MakeFrame());
    }
};

// One expected pane: its index in the list Panes returns, the caption it must show and the dock
// area it starts in.
struct PaneCase {
    int index;
    const char* caption;
    Qt::DockWidgetArea area;
};

TEST_F(MainFrame, TheFivePanesAreDockedCaptionedAndIconedInTheirOrder)
{
    const PaneCase cases[] = {{0, "CorvaneRV", Qt::LeftDockWidgetArea},
                              {1, "输出窗口", Qt::BottomDockWidgetArea},
                              {2, "数据窗口", Qt::BottomDockWidgetArea},
                              {3, "示波器设置", Qt::RightDockWidgetArea},
                              {4, "调试窗口", Qt::RightDockWidgetArea}};
    // Panes must return exactly five docks in a fixed order, and each getter check below pins one
    // index to its pane, so a reordering fails here rather than in the caption loop.
    const std::vector<QDockWidget*> panes = frame->Panes();
    ASSERT_EQ(panes.size(), 5u);
    EXPECT_EQ(panes[0], static_cast<QDockWidget*>(frame->GetNavPane()));
    EXPECT_EQ(panes[1], static_cast<QDockWidget*>(frame->GetOutputWnd()));
    EXPECT_EQ(panes[2], static_cast<QDockWidget*>(frame->GetScopeWatch()));
    EXPECT_EQ(panes[3], static_cast<QDockWidget*>(frame->GetPropertiesWnd()));
    EXPECT_EQ(panes[4], static_cast<QDockWidget*>(frame->GetDebugPane()));
    QStringList names;
    // For each pane: docked, not floating, free to move to any area, floatable and closable, and
    // titled by a CPaneCaptionBar that mirrors the dock's title and icon. Equal cache keys mean
    // the same icon data, not merely equal pixels.
    for (const PaneCase& c : cases) {
        QDockWidget* pane = panes[c.index];
        // The trace tags every failure in this pass with its caption, so a failing check names the
        // pane it came from.
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(pane->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(frame->dockWidgetArea(pane), c.area);
        EXPECT_FALSE(pane->isFloating());
        EXPECT_FALSE(pane->windowIcon().isNull());
        EXPECT_EQ(pane->allowedAreas(), Qt::AllDockWidgetAreas);
        EXPECT_TRUE(pane->features().testFlag(QDockWidget::DockWidgetFloatable));
        EXPECT_TRUE(pane->features().testFlag(QDockWidget::DockWidgetClosable));
        auto* caption = qobject_cast<CPaneCaptionBar*>(pane->titleBarWidget());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->Title(), pane->windowTitle());
        EXPECT_EQ(caption->Icon().cacheKey(), pane->windowIcon().cacheKey());
        EXPECT_NE(pane->widget(), nullptr);
        names << pane->objectName();
    }
    // Unique names: the window layout is kept by them.
    names.removeDuplicates();
    // After removeDuplicates the list still holds five names only if no two panes share an
    // objectName.
    EXPECT_EQ(names.size(), 5);
    // The output and the data window share their icon.
    EXPECT_EQ(panes[1]->windowIcon().cacheKey(), panes[2]->windowIcon().cacheKey());
    // The singleton and the frame's getter must reach one and the same output pane.
    EXPECT_EQ(COutputWnd::Instance(), frame->GetOutputWnd());
}

TEST_F(MainFrame, TheCaptionBarFollowsTheTitleAndFloatsAndClosesThePane)
{
    QDockWidget* pane = frame->GetScopeWatch();
    auto* caption = qobject_cast<CPaneCaptionBar*>(pane->titleBarWidget());
    ASSERT_NE(caption, nullptr);
    // Retitling the dock after it is made must reach the caption bar too, not only the first
    // title.
    pane->setWindowTitle(QStringLiteral("数据"));
    EXPECT_EQ(caption->Title(), "数据");
    // The frame is shown first, so the clicks act on a visible dock.
    frame->show();
    QList<QAbstractButton*> buttons = caption->findChildren<QAbstractButton*>();
    // Exactly two buttons: the clicks below rely on the first toggling floating and the second
    // closing, in the order findChildren returns them.
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    EXPECT_TRUE(pane->isFloating());
    buttons[0]->click();
    EXPECT_FALSE(pane->isFloating());
    // The close button hides the dock, and the pane is still queried afterwards.
    buttons[1]->click();
    EXPECT_TRUE(pane->isHidden());
}

TEST_F(MainFrame, TheDebugPaneTakesItsViewAndDeletesWhatItHadBefore)
{
    CPropertiesWnd3* pane = frame->GetDebugPane();
    // The frame puts the tuning view into it.
    EXPECT_NE(qobject_cast<CDebugView*>(pane->GetDebugView()), nullptr);
    // Clearing the view still leaves a placeholder widget in the dock, so the pane's widget is
    // never empty.
    pane->SetDebugView(nullptr);
    // A QPointer turns null when its widget is deleted; this is how the test sees the pane delete
    // what it held.
    QPointer<QWidget> placeholder = pane->widget();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(pane->GetDebugView(), nullptr);

    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    pane->SetDebugView(first);
    // Installing a real view deletes the placeholder.
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_EQ(pane->widget(), first.data());
    EXPECT_EQ(pane->GetDebugView(), first.data());
    pane->SetDebugView(first);  // the same view again stays
    EXPECT_FALSE(first.isNull());

    auto* second = new QLabel(QStringLiteral("second"));
    pane->SetDebugView(second);
    // Replacing one view with another deletes the first.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(pane->GetDebugView(), second);
    pane->SetDebugView(nullptr);
    EXPECT_EQ(pane->GetDebugView(), nullptr);
    // Clearing again puts a fresh placeholder into the dock.
    EXPECT_NE(pane->widget(), nullptr);
}

TEST_F(MainFrame, TheStatusBarHasItsFivePanesWithTheStartIcons)
{
    CStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(frame->statusBar(), status);
    ASSERT_EQ(status->GetCount(), 5);
    // Each status pane index is paired with the id at the same index; the streamed i names the
    // index that failed.
    const unsigned ids[] = {0, 59137, 59138, 59139, 59142};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status->GetItemID(i), ids[i]) << i;
    EXPECT_EQ(status->GetPaneText(STATUS_PANE_SERVO), "网络链接");
    EXPECT_EQ(status->GetPaneText(4), "Fn_00");
    // At start the servo pane shows the off image and the link pane the down image; panes 3 and 4
    // carry no icon.
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOff.cacheKey());
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkDown.cacheKey());
    EXPECT_TRUE(status->GetPaneIcon(3).isNull());
    EXPECT_TRUE(status->GetPaneIcon(4).isNull());
    // Four different images.
    const qint64 keys[] = {g_bmpLinkUp.cacheKey(), g_bmpLinkDown.cacheKey(), g_bmpServoOn.cacheKey(),
                           g_bmpServoOff.cacheKey()};
    // With j always above i, each of the six pairs of the four images is compared once, so no two
    // states share a picture.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(keys[i], keys[j]);

    // SetServoIcon changes only the servo pane; the link pane keeps its image.
    frame->SetServoIcon(true);
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOn.cacheKey());
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkDown.cacheKey());
    frame->SetServoIcon(false);
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOff.cacheKey());
}

TEST_F(MainFrame, TheTuningViewReportsTheServoStateToTheServoIcon)
{
    CStatusBar* status = frame->GetStatusBar();
    // processEvents runs after each call, so a change delivered through the event loop has landed
    // before the check.
    SetServoStatusIcon(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOn.cacheKey());
    SetServoStatusIcon(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOff.cacheKey());
}

TEST_F(MainFrame, TheScopeSettingsPaneReachesTheScopeView)
{
    // The scope view must be the current work view for the settings pane's cursor signals to reach
    // it.
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    auto* scope = frame->GetWorkView<CRVScopeView>();
    ASSERT_NE(scope, nullptr);
    emit frame->GetPropertiesWnd()->ScopeCursorOn(2);
    EXPECT_TRUE(scope->IsCursorVisible());
    emit frame->GetPropertiesWnd()->ScopeCursorOff(2);
    EXPECT_FALSE(scope->IsCursorVisible());
    // Another work view: the announcement is dropped.
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    // No expectation follows: the test passes as long as this emit, with no scope view current,
    // returns without touching a view.
    emit frame->GetPropertiesWnd()->ScopeCursorOn(0);
}

TEST_F(MainFrame, TheSerialLinkReportsItsStateToTheLinkIcon)
{
    CStatusBar* status = frame->GetStatusBar();
    // The link pane changes at once, with no processEvents, and the servo pane keeps its off
    // image.
    SetSerialLinkIcon(true);
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkUp.cacheKey());
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_SERVO).cacheKey(), g_bmpServoOff.cacheKey());
    SetSerialLinkIcon(false);
    EXPECT_EQ(status->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkDown.cacheKey());

    // A link that is up already when a frame is made shows up at once.
    SetSerialLinkIcon(true);
    frame.reset();
    // After these calls with no frame, only the last kept state, true, counts.
    SetSerialLinkIcon(false);  // no frame: only kept
    SetSerialLinkIcon(true);
    // The new frame reads the kept link state while it is made, so it shows the up image without
    // another call.
    frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(frame->GetStatusBar()->GetPaneIcon(STATUS_PANE_LINK).cacheKey(), g_bmpLinkUp.cacheKey());
}

TEST_F(MainFrame, TheFrameIsMadeHiddenAndMaximizedWithTheDocumentTitleAndTheProgramIcon)
{
    EXPECT_FALSE(frame->isVisible());
    // The frame is made maximized but not shown: the state flag is set while it is still hidden.
    EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(frame->windowTitle(), "启衡驱动 - 沃澜");
    EXPECT_FALSE(frame->windowIcon().isNull());
    // The combo and the application button getters return the ribbon's own widgets.
    EXPECT_EQ(frame->GetParamSelectCombo(), frame->GetRibbonBar()->ComboBox(ID_PARAM_SELECT));
    EXPECT_EQ(frame->GetParamSelectCombo()->currentText(), "F参数(1#轴)");
    EXPECT_EQ(frame->GetApplicationButton(), frame->GetRibbonBar()->ApplicationButton());
}

TEST_F(MainFrame, RibbonCommandsReachTheirHandlersAndCommandsWithoutOneDoNothing)
{
    CRibbonBar* ribbon = frame->GetRibbonBar();
    std::vector<int> ran;
    // Handlers are registered per command id; an empty function counts as no handler.
    frame->SetCommandHandler(32878, [&] { ran.push_back(32878); });
    frame->SetCommandHandler(32887, {});  // a command without a handler
    frame->SetCommandHandler(ID_PARAM_SELECT, [&] { ran.push_back(frame->GetParamSelectCombo()->currentIndex()); });

    // Activate reports whether a handler ran, as OnCommand does below: false with no handler, true
    // when one ran.
    ASSERT_TRUE(ribbon->Activate(32878));
    // Without a handler the button is disabled: a click does nothing.
    EXPECT_FALSE(ribbon->IsEnabled(32887));
    EXPECT_FALSE(ribbon->Activate(32887));
    EXPECT_EQ(ran, std::vector<int>{32878});
    EXPECT_FALSE(frame->OnCommand(32887));
    EXPECT_TRUE(frame->OnCommand(32878));

    ran.clear();
    QComboBox* combo = frame->GetParamSelectCombo();
    combo->setCurrentIndex(2);  // set by the program: no command
    EXPECT_TRUE(ran.empty());
    emit combo->activated(2);   // picked by the user
    EXPECT_EQ(ran, std::vector<int>{2});

    // A command without a handler is disabled and runs nothing; the handler of a feature that
    // lands enables it.
    bool disabledRan = false;
    EXPECT_FALSE(ribbon->IsEnabled(32881));
    EXPECT_FALSE(ribbon->Activate(32881));
    // Registering a handler enables the button at once; registering an empty one disables it
    // again.
    frame->SetCommandHandler(32881, [&] { disabledRan = true; });
    EXPECT_TRUE(ribbon->IsEnabled(32881));
    EXPECT_TRUE(ribbon->Activate(32881));
    EXPECT_TRUE(disabledRan);
    frame->SetCommandHandler(32881, {});
    EXPECT_FALSE(ribbon->IsEnabled(32881));
}

TEST_F(MainFrame, TheApplicationButtonOpensItsMenuAndNeverDisconnects)
{
    bool disconnected = false;
    // The application button and the ribbon's disconnect command share this id; the handler
    // records whether a disconnect ran.
    frame->SetCommandHandler(ID_RIBBON_APP_BUTTON, [&] { disconnected = true; });
    frame->show();
    CRibbonApplicationButton* button = frame->GetApplicationButton();
    ASSERT_NE(button, nullptr);
    // Clicking the button itself only opens its menu, so the shared-id handler must not run.
    button->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(disconnected);
    // The menu may be null; when present it is closed so it does not stay open for the rest of the
    // test.
    if (button->Menu())
        button->Menu()->close();
    // The ribbon's "网络断开" carries the same id and does disconnect.
    ASSERT_TRUE(frame->GetRibbonBar()->Activate(ID_RIBBON_APP_BUTTON));
    EXPECT_TRUE(disconnected);
}

// Records what QDesktopServices is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // The slot's name must match the "Open" string given to setUrlHandler, which calls it by that
    // name.
    void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(MainFrame, TheWebsiteLinkOpensOnlyAWebAddressAndIgnoresAnEmptyOne)
{
    // All five schemes are routed to the recorder, so nothing leaves the test process and any of
    // them that the frame passes on is seen.
    UrlRecorder recorder;
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");

    // An empty string, file, mailto, ftp and unparsable text must all be refused.
    frame->OnWebsiteLink(QString());
    frame->OnWebsiteLink(QStringLiteral("file:///etc/passwd"));
    frame->OnWebsiteLink(QStringLiteral("mailto:a@b.c"));
    frame->OnWebsiteLink(QStringLiteral("ftp://example.com/x"));
    frame->OnWebsiteLink(QStringLiteral("not a url at all %%"));
    EXPECT_TRUE(recorder.urls.empty());
    // Only this https address reaches the recorder, and it arrives unchanged.
    frame->OnWebsiteLink(QStringLiteral("https://example.com/corvane"));
    ASSERT_EQ(recorder.urls.size(), 1u);
    EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("https://example.com/corvane")));

    // The ribbon's own link has no address yet: clicking it opens nothing.
    recorder.urls.clear();
    // Every ribbon element of link kind is clicked as a button.
    for (CRibbonElement* e : frame->GetRibbonBar()->Elements())
        if (e->GetKind() == CRibbonElement::Kind::Link)
            static_cast<QAbstractButton*>(e->Widget())->click();
    EXPECT_TRUE(recorder.urls.empty());

    // The handlers are removed before the recorder goes out of scope, so later tests get the
    // default URL handling.
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The frame looks for UserImages.bmp in the current folder, so SetUp makes the data folder current
// and TearDown restores the folder that was current before.
class UserImages : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        previous = QDir::currentPath();
        // previous is saved before this assert, so TearDown still restores it if the switch fails.
        ASSERT_TRUE(QDir::setCurrent(dataDir.path()));
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        FrameTest::TearDown();
    }
    // Writes a solid-colour BMP named UserImages.bmp, replacing any earlier one; at 160×16 and 3
    // bytes per pixel the pixel data is 160×3×16 = 7,680 bytes.
    void WriteBmp(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(QColor(255, 0, 255));
        ASSERT_TRUE(image.save(dataDir.filePath(QStringLiteral("UserImages.bmp")), "BMP"));
    }
    QString previous;
};

TEST_F(UserImages, AreReadFromTheCurrentFolderWhenPresentAndSmallEnough)
{
    {
        // With no image file the frame is still made and holds no images.
        CMainFrame frame;
        EXPECT_TRUE(frame.IsCreated());
        EXPECT_TRUE(frame.GetUserImages().isNull());
    }
    WriteBmp(160, 16);
    {
        CMainFrame frame;
        // A small bitmap is loaded at its own size.
        EXPECT_EQ(frame.GetUserImages().size(), QSize(160, 16));
    }
    // 600×600 at 3 bytes per pixel is 1,080,000 bytes of pixels, above the limit in the comment,
    // so no images are loaded, yet the frame is still made.
    WriteBmp(600, 600);  // over 819200 bytes
    {
        CMainFrame frame;
        EXPECT_TRUE(frame.IsCreated());
        EXPECT_TRUE(frame.GetUserImages().isNull());
    }
    QFile file(dataDir.filePath(QStringLiteral("UserImages.bmp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A file that starts with BM but holds no valid bitmap must load no images without stopping
    // the frame from being made.
    file.write("BM not really a bitmap");
    file.close();
    {
        CMainFrame frame;
        EXPECT_TRUE(frame.IsCreated());
        EXPECT_TRUE(frame.GetUserImages().isNull());
    }
}

TEST_F(MainFrame, ClosingKeepsThePaneLayoutForTheNextWindow)
{
    frame->show();
    frame->GetDebugPane()->hide();
    frame->addDockWidget(Qt::LeftDockWidgetArea, frame->GetScopeWatch());
    // The layout is taken when the window is closed, before the frame is deleted.
    frame->close();
    frame.reset();

    frame = std::make_unique<CMainFrame>();
    frame->show();
    // The new frame restores both changes, and the panes left alone keep their default places.
    EXPECT_TRUE(frame->GetDebugPane()->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(frame->GetScopeWatch()), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(frame->GetNavPane()->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(frame->GetOutputWnd()), Qt::BottomDockWidgetArea);
}

} // namespace

#include "frame_test.moc"
