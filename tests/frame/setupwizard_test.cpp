// The setup wizard: its pages and buttons, the model choice stored in row 49 with its group,
// connect and disconnect under the busy rule, the working folder in row 27, and the real frame
// and start-up running it.
#include "app/corvanerv1.h"
#include "link/linksession.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/panes/rvpaneview.h"
#include "app/setupwizard.h"
#include "app/wizarddlg.h"
#include "common/linkfixture.h"
#include "common/qtprint.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "common/framefixture.h"
#include "link/commusetting.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "link/setuppages.h"
#include "params/ratedpararead.h"
#include "platform/ui/ribbon.h"
#include "common/modal.h"
#include "common/settingsdb.h"
#include "tools/poslimitpage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// Fixture for the wizard tests. It saves each program-wide value a wizard test can change, writes
// a fresh settings database, and then starts each test from model 6 with group 5, link type 0, and
// the test's temporary folder as the working folder.
class Wizard : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // These copies are put back in TearDown, so a test that changes the model, group, folder,
        // link, reply wait or station leaves nothing behind for the next test.
        savedModel = g_DriveModelIndex;
        savedGroup = g_DriveModelGroup;
        savedFolder = g_WorkingFolder;
        savedLinkType = g_LinkType;
        savedWait = g_ReplyWaitSeconds;
        savedLink = LinkSettingsValues::FromGlobals();
        savedStation = g_StationNumber;
        // The database is written before the globals are set. Its rows therefore keep the known
        // texts, with "6" in row 49 and the known folder text in row 27, while the in-memory
        // values differ. Tests read the rows back to tell a stored choice from one that only
        // changed memory.
        WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
        g_DriveModelIndex = 6;
        g_DriveModelGroup = 5;
        g_WorkingFolder = dataDir.path();
        // Both the global folder and the in-memory text of row 27 point at the temporary folder,
        // but the database row still holds its known text. The folder tests rely on this
        // difference.
        g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER] = dataDir.path();
        g_LinkType = 0;
    }
    void TearDown() override
    {
        // The port is closed before the globals are restored, so a link a test left open does not
        // outlast the fixture.
        DisconnectSerial();
        g_DriveModelIndex = savedModel;
        g_DriveModelGroup = savedGroup;
        g_WorkingFolder = savedFolder;
        g_LinkType = savedLinkType;
        g_ReplyWaitSeconds = savedWait;
        FrameTest::TearDown();
        // The link values and the station number are restored after the base TearDown, as its very
        // last steps.
        savedLink.ApplyToGlobals();
        g_StationNumber = savedStation;
    }
    // Shown looks only at visibility. Live also needs the button to be enabled, so a visible but
    // greyed-out button counts as shown and not live.
    static bool Shown(CWizardDlg& w, QWizard::WizardButton b) { return w.button(b)->isVisible(); }
    static bool Live(CWizardDlg& w, QWizard::WizardButton b) { return w.button(b)->isVisible() && w.button(b)->isEnabled(); }

    int savedModel = 0, savedGroup = 0, savedLinkType = 0;
    float savedWait = 0;
    QString savedFolder;
    LinkSettingsValues savedLink;
    int savedStation = 1;
};

// Walks the four pages forward and back and checks which buttons each page offers. It then checks
// that each page's minimum size fits the area of the page in front.
TEST_F(Wizard, FourPagesInOrderWithTheirButtons)
{
    CWizardDlg wizard;
    wizard.show();
    EXPECT_TRUE(wizard.windowTitle().isEmpty());
    EXPECT_EQ(wizard.pageIds(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(wizard.currentPage(), wizard.DevicePage());
    EXPECT_EQ(wizard.page(0)->title(), "设备选择");
    EXPECT_EQ(wizard.page(1)->title(), "通讯设置");
    EXPECT_EQ(wizard.page(2)->title(), "位置限幅");
    EXPECT_EQ(wizard.page(3)->title(), "额定参数配置");

    // Page 1: Next only.
    EXPECT_TRUE(Live(wizard, QWizard::NextButton));
    // On the first page Back may be visible, but it must not be usable.
    EXPECT_FALSE(Live(wizard, QWizard::BackButton));
    EXPECT_FALSE(Shown(wizard, QWizard::FinishButton));
    // Pages 1 and 2 are middle pages: Back and Next are both usable and Finish is hidden.
    for (int page : {1, 2}) {
        wizard.next();
        EXPECT_EQ(wizard.currentId(), page);
        EXPECT_TRUE(Live(wizard, QWizard::BackButton));
        EXPECT_TRUE(Live(wizard, QWizard::NextButton));
        EXPECT_FALSE(Shown(wizard, QWizard::FinishButton));
    }
    // On the last page Finish takes the place of Next.
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), wizard.RatedPage());
    EXPECT_TRUE(Live(wizard, QWizard::BackButton));
    EXPECT_TRUE(Live(wizard, QWizard::FinishButton));
    EXPECT_FALSE(Shown(wizard, QWizard::NextButton));
    // Back from the last page returns to page 2, whose size then serves as the reference for every
    // page.
    wizard.back();
    EXPECT_EQ(wizard.currentId(), 2);
    // Nothing of a page is cut: each has the room its layout asks for.
    for (int id : wizard.pageIds()) {
        // Polishing applies the style first, so minimumSizeHint reflects the real fonts and
        // margins before it is compared.
        wizard.page(id)->ensurePolished();
        EXPECT_LE(wizard.page(id)->minimumSizeHint().width(), wizard.currentPage()->width()) << id;
        EXPECT_LE(wizard.page(id)->minimumSizeHint().height(), wizard.currentPage()->height()) << id;
    }
    wizard.reject();
}

TEST_F(Wizard, TheLimitPageTakesDigitsOnlyAndItsButtonIsDisabled)
{
    CPosLimitPage page;
    page.show();
    page.ForwardEdit()->setFocus();
    // Five keys go to the forward-limit edit. Only the three digits stay, and the letter and the
    // minus are dropped, which gives "123".
    for (const char* key : {"1", "a", "2", "-", "3"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(page.ForwardEdit(), &press);
    }
    EXPECT_EQ(page.ForwardEdit()->text(), "123");
    EXPECT_FALSE(page.SetButton()->isEnabled());
    EXPECT_EQ(page.SetButton()->text(), "设置");
}

// One model choice: the combo index, the text the combo shows at that index, and the drive model
// group the choice must set.
struct ModelCase {
    int index;
    const char* text;
    int group;
};
// Makes gtest name each case by its index in failure messages.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.index; }

class WizardModel : public Wizard, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(WizardModel, AChoiceSetsTheGroupAndStoresRow49AtOnce)
{
    const ModelCase& c = GetParam();
    // Start from another model than the one chosen.
    g_DriveModelIndex = c.index == 0 ? 6 : 0;
    MessageBoxCapture boxes;
    CWizardDlg wizard;
    QComboBox* combo = wizard.DevicePage()->ModelCombo();
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->itemText(c.index), QString::fromUtf8(c.text));
    combo->setCurrentIndex(c.index);
    EXPECT_EQ(g_DriveModelIndex, c.index);
    EXPECT_EQ(g_DriveModelGroup, c.group);
    // The choice is written at once, without waiting for Finish. Row 49 holds the index as decimal
    // text, for example "4" for choice 4.
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_DRIVE_MODEL), QString::number(c.index));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // A second run shows the model chosen in the first.
    CWizardDlg again;
    EXPECT_EQ(again.DevicePage()->ModelCombo()->currentIndex(), c.index);
    EXPECT_EQ(g_DriveModelGroup, c.group);
}

// Seven cases cover every combo entry. Indexes 0 to 3 share group 0, while 4, 5 and 6 give groups
// 1, 2 and 5, so the group cannot be derived from the index alone.
INSTANTIATE_TEST_SUITE_P(Frame, WizardModel,
                         ::testing::Values(ModelCase{0, "RV-K", 0}, ModelCase{1, "RV-L", 0}, ModelCase{2, "RV-N", 0},
                                           ModelCase{3, "RV-P", 0}, ModelCase{4, "内部位置", 1},
                                           ModelCase{5, "NB310xx", 2}, ModelCase{6, "NB620xx", 5}));

TEST_F(Wizard, AModelOutsideTheTableSelectsNothingAndGivesGroupZero)
{
    // Index 9 lies beyond the seven entries. The combo opens with no selection (-1), the group
    // drops to 0, and row 49 keeps the "6" the database was written with.
    g_DriveModelIndex = 9;
    g_DriveModelGroup = 5;
    CWizardDlg wizard;
    EXPECT_EQ(wizard.DevicePage()->ModelCombo()->currentIndex(), -1);
    EXPECT_EQ(g_DriveModelGroup, 0);
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_DRIVE_MODEL), "6");
}

TEST_F(Wizard, AModelChoiceWithoutADatabaseSaysSoAndKeepsTheNewModel)
{
    // With the database file removed, the choice still takes effect in memory (index 4, group 1).
    // Storing is the one step that fails, and one box reports it.
    QFile::remove(DatabasePath());
    MessageBoxCapture boxes;
    CWizardDlg wizard;
    wizard.DevicePage()->ModelCombo()->setCurrentIndex(4);
    EXPECT_EQ(boxes.Texts(), QStringList{"连接系统数据库失败!"});
    EXPECT_EQ(g_DriveModelIndex, 4);
    EXPECT_EQ(g_DriveModelGroup, 1);
}

// ---- The link page ----------------------------------------------------------------------------------

class WizardLink : public Wizard {
protected:
    // Starts the simulated drive and points the COM12 variable at its port. Port index 11 is
    // selected, and the connect test expects it to become port number 12. The wizard is then
    // opened and moved to the link page.
    void SetUp() override
    {
        Wizard::SetUp();
        ASSERT_TRUE(drive.Start());
        com12.Set(drive.SlavePath());
        g_ComPortIndex = 11;
        wizard = std::make_unique<CWizardDlg>();
        wizard->show();
        wizard->next();
        ASSERT_EQ(wizard->currentPage(), wizard->LinkPage());
    }
    void TearDown() override
    {
        // Teardown order: the wizard goes first, then the serial link, then the drive the link
        // talked to, and last the base fixture.
        wizard.reset();
        DisconnectSerial();
        drive.Stop();
        Wizard::TearDown();
    }
    QPushButton* ConnectButton() const { return wizard->LinkPage()->ConnectButton(); }
    QLineEdit* FolderEdit() const { return wizard->LinkPage()->FolderEdit()->Edit(); }
    // The text is marked modified, as typing would mark it, so the edit counts as changed when
    // Return ends the editing.
    void TypeFolder(const QString& text)
    {
        FolderEdit()->setText(text);
        FolderEdit()->setModified(true);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(FolderEdit(), &enter);
    }

    sim::DriveSim drive{1};
    // Filled in SetUp with the simulated drive's port path, under the name of port 12.
    ScopedEnv com12{"CORVANE_COM12"};
    MessageBoxCapture boxes;
    OutputCapture output;
    std::unique_ptr<CWizardDlg> wizard;
};

TEST_F(WizardLink, ConnectAndDisconnectFollowTheLinkStateAtTheClick)
{
    EXPECT_EQ(ConnectButton()->text(), "连接");
    EXPECT_EQ(wizard->LinkPage()->LinkSettingsButton()->text(), "通讯设置...");
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 1);
    EXPECT_EQ(g_ComPortNumber, 12);
    EXPECT_EQ(ConnectButton()->text(), "断开连接");
    // Tab 1 of the output window receives the connect message.
    EXPECT_TRUE(output.LinesOfTab(1).contains("========== 串口链接成功！=========="));
    // The flag, not the caption, decides.
    DisconnectSerial();
    // With the link closed underneath it, the button still shows its disconnect caption. Even so,
    // this click connects and the next one disconnects.
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 1);
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 0);
    EXPECT_EQ(ConnectButton()->text(), "连接");
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// A Monitor claim on the line refuses the connect with one box. After the release the click
// connects. A Scope claim then refuses the disconnect with a second box, so the port stays open
// and the caption is unchanged.
TEST_F(WizardLink, TheBusyRuleRefusesConnectAndDisconnect)
{
    LinkSession::Instance().Claim(LineUser::Monitor);
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 0);
    EXPECT_EQ(boxes.Texts(), QStringList{"请先暂停数据交换线程！"});
    LinkSession::Instance().Release(LineUser::Monitor);
    ConnectButton()->click();
    ASSERT_EQ(g_SerialConnected, 1);
    LinkSession::Instance().Claim(LineUser::Scope);
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 1);
    EXPECT_TRUE(g_SerialPort.IsOpen());
    EXPECT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(ConnectButton()->text(), "断开连接");
    LinkSession::Instance().Release(LineUser::Scope);
}

TEST_F(WizardLink, WithEthernetTheButtonDoesNothing)
{
    // With link type 1 the click neither connects nor writes output nor shows a box.
    g_LinkType = 1;
    ConnectButton()->click();
    EXPECT_EQ(g_SerialConnected, 0);
    EXPECT_TRUE(output.Lines().empty());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(WizardLink, AFolderIsStoredInRow27WhenItsEditingEnds)
{
    EXPECT_EQ(FolderEdit()->text(), dataDir.path());
    QDir(dataDir.path()).mkdir("工作目录");
    const QString folder = dataDir.filePath("工作目录");
    // The folder exists, so ending the edit stores it in three places: the global, row 27 of the
    // database, and the row's in-memory text. No box is shown.
    TypeFolder(folder);
    EXPECT_EQ(g_WorkingFolder, folder);
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_WORKING_FOLDER), folder);
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER], folder);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    // Next keeps the folder and moves on.
    wizard->next();
    EXPECT_EQ(wizard->currentId(), 2);
}

TEST_F(WizardLink, AFolderThatDoesNotExistIsRefusedAndKeepsThePage)
{
    const QString missing = dataDir.filePath("nicht-da");
    // A missing folder gives one box naming its path. The global keeps the fixture's folder, and
    // row 27 on disk keeps the text it was written with.
    TypeFolder(missing);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(missing));
    EXPECT_EQ(g_WorkingFolder, dataDir.path());
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_WORKING_FOLDER), "/tmp/工作");
    // Next is refused while the folder is bad. The page stays at 1, and the box appears a second
    // time.
    wizard->next();
    EXPECT_EQ(wizard->currentId(), 1);
    EXPECT_EQ(boxes.Texts().size(), 2);
    // Back leaves the page but stores nothing refused.
    wizard->back();
    EXPECT_EQ(wizard->currentId(), 0);
    EXPECT_EQ(g_WorkingFolder, dataDir.path());
}

// ---- Run from the frame and at start-up ----------------------------------------------------------

// Runs open and waits for the setup wizard to be the modal window; act sees it, then it is
// cancelled.
bool RunAndSee(const std::function<void()>& open, const std::function<void(CWizardDlg&)>& act)
{
    return RunWithModal<CWizardDlg>(open, act);
}

// The ribbon command and the navigation tree's entry each open the wizard once. The ribbon run
// also checks that the wizard opens on page 0.
TEST_F(Wizard, TheRibbonAndTheTreeRunTheWizard)
{
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    frame->show();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    int runs = 0;
    EXPECT_TRUE(RunAndSee([&] { frame->GetRibbonBar()->Activate(ID_CMD_SETUP_WIZARD); },
                          [&](CWizardDlg& w) { runs += w.currentId() == 0 ? 1 : 0; }));
    QTreeWidgetItem* entry = nullptr;
    // The search is recursive, so the entry may sit at any depth. If several items match, the last
    // one is kept.
    for (QTreeWidgetItem* item : frame->GetNavPane()->Tree()->findItems("Setting Wizard", Qt::MatchRecursive))
        entry = item;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(RunAndSee([&] { frame->GetNavPane()->OnTreeDoubleClick(entry); }, [&](CWizardDlg&) { ++runs; }));
    EXPECT_EQ(runs, 2);
}

TEST_F(Wizard, TheLinkPagesButtonOpensTheLinkSettingsDialog)
{
    CWizardDlg wizard;
    wizard.show();
    wizard.next();
    bool seen = false;
    // click() returns only when the link settings dialog closes. A timer polling every 10 ms
    // inside that dialog's loop finds it by its title and rejects it, which ends the loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The poll ignores repeat hits, the wizard itself, and any modal window with another
        // title.
        if (seen || !modal || modal->windowTitle() != "通讯设置" || modal == &wizard)
            return;
        seen = true;
        static_cast<QDialog*>(modal)->reject();
    });
    poll.start(10);
    wizard.LinkPage()->LinkSettingsButton()->click();
    EXPECT_TRUE(seen);
}

TEST_F(Wizard, StartUpRunsTheWizardBeforeTheMainWindowShows)
{
    MessageBoxCapture boxes;
    // The skip flag is switched off so the wizard runs, and is set back at the end.
    const bool skip = theApp.m_bSkipWizard;
    theApp.m_bSkipWizard = false;
    bool hiddenDuringWizard = false;
    // The wizard runs modally inside InitInstance. While it is open, the main window already
    // exists but is hidden, and the window is visible once InitInstance returns.
    bool seen = RunAndSee([] { ASSERT_TRUE(theApp.InitInstance()); },
                          [&](CWizardDlg&) {
                              CMainFrame* frame = theApp.GetMainWnd();
                              hiddenDuringWizard = frame && !frame->isVisible();
                          });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(hiddenDuringWizard);
    ASSERT_NE(theApp.GetMainWnd(), nullptr);
    EXPECT_TRUE(theApp.GetMainWnd()->isVisible());
    theApp.m_bSkipWizard = skip;
}

} // namespace
