// The navigation panes: the RV pane of the real main frame with every entry's double-click (busy
// rule, the frame message posted, the ribbon tab, the wizard, the help document), double-clicks on
// blank space, the context menu and toolbar; the LK and GZ panes' mappings; the sample panes.
#include "common/boxtexts.h"
#include "link/linksession.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/panes/lkpaneview.h"
#include "app/panes/rvpaneview.h"
#include "app/panes/samplepanes.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "common/capture.h"
#include "common/pump.h"
#include "common/qtprint.h"
#include "common/framefixture.h"
#include "link/linksettings.h"
#include "params/paramstate.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Message = std::tuple<int, qintptr, qintptr>;

// This is the help document's file name. The pane looks for it in the working folder, which
// RVPane::SetUp sets to dataDir, and the recorded opener is expected to receive it as a local-file
// URL.
const QString kHelpFile = QStringLiteral("CorvaneRV通讯软件简单使用说明Version4.5.pdf");

// Builds a left-button event at pos in target's coordinates, with the global position mapped from
// it. A release reports no buttons held, while a press or a double-click reports the left button
// down. sendEvent delivers it synchronously, so the handlers have run when this returns.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos)
{
    const QPointF local(pos);
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A double-click of the left button at pos of the tree's viewport, as the mouse delivers it.
void DoubleClickAt(QTreeWidget* tree, const QPoint& pos)
{
    // Item views take their mouse input on the viewport, not on the tree widget itself, so the
    // events go there.
    QWidget* viewport = tree->viewport();
    // Press, release, double-click, release is the order Qt gives for a real double-click. The
    // view emits its double-click signal on the third event.
    SendMouse(viewport, QEvent::MouseButtonPress, pos);
    SendMouse(viewport, QEvent::MouseButtonRelease, pos);
    SendMouse(viewport, QEvent::MouseButtonDblClick, pos);
    SendMouse(viewport, QEvent::MouseButtonRelease, pos);
}

void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // A failed ASSERT in a void helper only leaves the helper; the test that called it keeps
    // running.
    ASSERT_NE(item, nullptr);
    // Scrolling first puts the item's rectangle inside the viewport. For an item scrolled out of
    // view, the centre would lie outside and the click would hit nothing.
    tree->scrollToItem(item);
    DoubleClickAt(tree, tree->visualItemRect(item).center());
}

// Runs what was posted (the frame messages and what they post in turn).
void RunPosted()
{
    // Three rounds let a posted frame message post further messages and still have them handled. A
    // chain more than three steps deep would be left in the queue.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A point of the tree's viewport below its last entry.
QPoint BlankPoint(QTreeWidget* tree)
{
    // Finds the last row actually shown. It starts from the last top-level item and, while that
    // item is expanded, steps down to its last child. The point returned is 20 pixels below that
    // row's bottom edge.
    QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    while (last->childCount() && last->isExpanded())
        last = last->child(last->childCount() - 1);
    const QRect r = tree->visualItemRect(last);
    return {r.left() + 5, r.bottom() + 20};
}

QStringList Outline(const QTreeWidget& tree)
{
    QStringList lines;
    // The lambda is held in a std::function so that it can call itself. Each level indents two
    // spaces, so a child of the root called "Scope" gives the line "  Scope".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return lines;
}

// ---- The RV pane in the main frame --------------------------------------------------------------

class RVPane : public MainFrameTest {
protected:
    // The wizard runner, the help opener, the frame message observer and both frame dialogs are
    // replaced by recorders, so no real wizard, viewer or dialog comes up. The ribbon is set to
    // General so a test can see whether an entry brings another tab forward. The messages posted
    // during setup are run and then cleared.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        g_WorkingFolder = dataDir.path();
        SetSetupWizardRunner([this] { ++wizards; });
        SetHelpDocumentOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        ASSERT_TRUE(MakeFrame());
        frame->SetFrameMessageObserver([this](int msg, qintptr w, qintptr l) { messages.emplace_back(msg, w, l); });
        for (FrameDialog kind : {FrameDialog::CommuSetting, FrameDialog::ContactUs})
            frame->SetDialogRunner(kind, [this, kind](QWidget*) { dialogs.push_back(kind); });
        frame->show();
        ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
        pane = frame->GetNavPane();
        ASSERT_NE(pane, nullptr);
        frame->GetRibbonBar()->SetActiveCategory(RibbonCategoryGeneral());
        RunPosted();
        messages.clear();
    }
    void TearDown() override
    {
        // The frame goes before the hooks and globals are reset. The working folder and the
        // opened-database flag are cleared so the next test starts without them.
        frame.reset();
        SetHelpDocumentOpener({});
        g_WorkingFolder.clear();
        g_UseOpenedParamDb = 0;
        MainFrameTest::TearDown();
    }
    QTreeWidgetItem* Item(const QString& text) const
    {
        // The root is found by its own text; every other entry is looked up as a child path under
        // the root.
        if (text == QLatin1String("CorvaneRV"))
            return pane->FindItem({text});
        return pane->FindItem({QStringLiteral("CorvaneRV"), text});
    }
    void WriteHelpFile()
    {
        QFile file(dataDir.filePath(kHelpFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only a PDF header is written. The recorded opener never reads the file: it is whether
        // the file exists that matters.
        file.write("%PDF-1.4\n");
    }
    // The boxes with the busy refusal, and whether all of them belonged to the pane.
    int BusyBoxes(const MessageBoxCapture& boxes, bool* ownedByPane) const
    {
        // Only boxes whose text equals kBusy are counted. ownedByPane stays true when there is no
        // such box, so with no refusal EXPECT_TRUE(owned) still holds.
        int count = 0;
        *ownedByPane = true;
        for (const ui::MessageBoxRequest& box : boxes.Boxes()) {
            if (box.text != kBusy)
                continue;
            ++count;
            if (box.owner != pane)
                *ownedByPane = false;
        }
        return count;
    }

    CRVPaneView* pane = nullptr;
    // These four fields are filled by the recorders set up in SetUp, in the order the events
    // happen.
    std::vector<Message> messages;
    std::vector<FrameDialog> dialogs;
    std::vector<QUrl> opened;
    int wizards = 0;
};

TEST_F(RVPane, TheTreeHoldsTheBoldExpandedRootAndItsTenEntriesWithImages)
{
    CViewTree* tree = pane->Tree();
    EXPECT_EQ(pane->windowTitle(), "CorvaneRV");
    EXPECT_EQ(Outline(*tree), (QStringList{"CorvaneRV", "  Parameter", "  Scope", "  Mode Control",
                                           "  D-Parameter Monitor", "  I/O Monitor", "  Alarm History",
                                           "  Setting Wizard", "  Communication Setting", "  Help Document PDF",
                                           "  RV Driver Contact Way"}));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->child(0)->font(0).bold());
    EXPECT_FALSE(root->icon(0).isNull());
    for (int i = 0; i < root->childCount(); ++i)
        EXPECT_FALSE(root->child(i)->icon(0).isNull()) << root->child(i)->text(0).toStdString();
    // Each entry has its own picture: the root's differs from the first child's.
    EXPECT_NE(root->icon(0).pixmap(16).toImage(), root->child(0)->icon(0).pixmap(16).toImage());
    EXPECT_EQ(pane->TreeId(), ID_RV_PANE_TREE);
}

// At first start (no layout stored) the pane is as wide as its longest entry needs: no entry is cut.
TEST_F(RVPane, TheFirstStartShowsEveryEntryWhole)
{
    CViewTree* tree = pane->Tree();
    // PumpUntil waits for the pane to be laid out; before that the viewport width can be zero and
    // every entry would look cut.
    ASSERT_TRUE(PumpUntil([tree] { return tree->isVisible() && tree->viewport()->width() > 0; }));
    int entries = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QModelIndex index = tree->indexFromItem(*it);
        // The room the entry has against the room its image and text ask for.
        EXPECT_GE(tree->visualRect(index).width(), tree->sizeHintForIndex(index).width()) << (*it)->text(0).toStdString();
        EXPECT_LE(tree->visualRect(index).right(), tree->viewport()->width()) << (*it)->text(0).toStdString();
        ++entries;
    }
    EXPECT_EQ(entries, 11);
}

// A pane made narrower than an entry shows the cut entry whole as its tooltip, and none for an entry
// that fits.
TEST_F(RVPane, ACutEntryShowsItsWholeTextAsATooltip)
{
    CViewTree* tree = pane->Tree();
    // At 150 pixels the dock is narrower than the longest entry needs. The layout takes effect
    // only once events are pumped, hence the wait.
    frame->resizeDocks({pane}, {150}, Qt::Horizontal);
    QTreeWidgetItem* longest = Item(QStringLiteral("Communication Setting"));
    ASSERT_TRUE(PumpUntil([tree, longest] {
        return tree->visualItemRect(longest).width() < tree->sizeHintForIndex(tree->indexFromItem(longest)).width();
    })) << tree->viewport()->width();
    // tipAt sends the same ToolTip help event the mouse would trigger at the item's centre, then
    // reads whatever tooltip is showing. It returns an empty string when none is up.
    const auto tipAt = [tree](QTreeWidgetItem* item) {
        const QPoint pos = tree->visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // An entry that fits shows none (before any tooltip was up, which would take a while to fade).
    QTreeWidgetItem* fits = Item(QStringLiteral("Scope"));
    ASSERT_GE(tree->visualItemRect(fits).width(), tree->sizeHintForIndex(tree->indexFromItem(fits)).width());
    EXPECT_TRUE(tipAt(fits).isEmpty());
    for (const char* text : {"Communication Setting", "RV Driver Contact Way", "D-Parameter Monitor"}) {
        QTreeWidgetItem* item = Item(QString::fromUtf8(text));
        ASSERT_NE(item, nullptr) << text;
        ASSERT_LT(tree->visualItemRect(item).width(), tree->sizeHintForIndex(tree->indexFromItem(item)).width()) << text;
        EXPECT_EQ(tipAt(item), QString::fromUtf8(text));
    }
    QToolTip::hideText();
}

// Extra names a side effect other than a message or a dialog. Busy names the line user claimed
// before the click, with IoMonitorOnly claiming only the I/O monitor.
enum class Extra { None, Wizard, Help };
enum class Busy { Idle, Exchange, Scope, Monitor, IoMonitorOnly };

// busyChecked marks an entry that is refused while a busy line user holds the link. dialog is the
// frame dialog the entry runs; when empty, none is run.
struct EntryCase {
    const char* text;
    bool busyChecked;
    std::optional<std::pair<qintptr, qintptr>> post;  // WM_TREE_SELECT_RV (item, open)
    QString tab;                                       // the tab brought to the front, empty: none
    unsigned view;                                     // the view after it, 0: the same view
    std::optional<FrameDialog> dialog;
    Extra extra;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.text; }

// For example, "Communication Setting" posts (5, 1) and runs the CommuSetting dialog. "Setting
// Wizard" and "Help Document PDF" post nothing and act only through their Extra.
const EntryCase kEntries[] = {
    {"CorvaneRV", true, {{0, 0}}, {}, IDV_RV_HOME, {}, Extra::None},
    {"Parameter", true, {{1, 0}}, "Parameter", IDV_RV_PARA_EDITOR, {}, Extra::None},
    {"Scope", true, {{3, 0}}, "Scope", IDV_RV_SCOPE, {}, Extra::None},
    {"Mode Control", true, {{8, 0}}, "Mode Control", 0, {}, Extra::None},
    {"D-Parameter Monitor", true, {{6, 0}}, {}, IDV_DATA_SHOW, {}, Extra::None},
    {"I/O Monitor", true, {{2, 0}}, {}, 0, {}, Extra::None},
    {"Alarm History", false, {{4, 0}}, {}, 0, {}, Extra::None},
    {"Setting Wizard", false, {}, {}, 0, {}, Extra::Wizard},
    {"Communication Setting", false, {{5, 1}}, {}, 0, FrameDialog::CommuSetting, Extra::None},
    {"Help Document PDF", false, {}, {}, 0, {}, Extra::Help},
    {"RV Driver Contact Way", false, {{7, 0}}, {}, 0, FrameDialog::ContactUs, Extra::None},
};

class RVPaneEntry : public RVPane, public ::testing::WithParamInterface<std::tuple<EntryCase, Busy>> {
protected:
    void TearDown() override
    {
        // StopAll drops every claim made for this case, so a claim does not carry over into the
        // next combination.
        LinkSession::Instance().StopAll();
        RVPane::TearDown();
    }
};

TEST_P(RVPaneEntry, ActsOrIsRefusedWhileAnExchangeRuns)
{
    const auto& [c, busy] = GetParam();
    WriteHelpFile();
    // The flag is raised first, so that its final value shows whether the entry cleared it.
    g_UseOpenedParamDb = 1;
    switch (busy) {
    case Busy::Idle: break;
    case Busy::Exchange: LinkSession::Instance().Claim(LineUser::Transfer); break;
    case Busy::Scope: LinkSession::Instance().Claim(LineUser::Scope); break;
    case Busy::Monitor: LinkSession::Instance().Claim(LineUser::Monitor); break;
    case Busy::IoMonitorOnly: LinkSession::Instance().Claim(LineUser::IoMonitor); break;
    }
    // For example, "Scope" under Busy::Monitor is refused: it is busy-checked, and Monitor is
    // neither Idle nor IoMonitorOnly. "Alarm History" under Monitor acts, because it is not
    // busy-checked. Under IoMonitorOnly every entry acts.
    const bool refused = c.busyChecked && busy != Busy::Idle && busy != Busy::IoMonitorOnly;
    // Holding the old view in a QPointer means that, if the view is deleted, data() gives null
    // rather than a stale address. A refused entry must leave the very same view object in place.
    QPointer<CView> before = frame->GetWorkView();
    MessageBoxCapture boxes;

    DoubleClick(pane->Tree(), Item(QString::fromUtf8(c.text)));
    // The refused entries change nothing, even once the flags are down again.
    LinkSession::Instance().StopExchanges();
    RunPosted();

    // The clicked entry becomes current even when its action is refused.
    EXPECT_EQ(pane->Tree()->currentItem(), Item(QString::fromUtf8(c.text)));
    bool owned = false;
    EXPECT_EQ(BusyBoxes(boxes, &owned), refused ? 1 : 0);
    EXPECT_TRUE(owned);

    std::vector<Message> expected;
    if (c.post && !refused)
        expected.emplace_back(WM_TREE_SELECT_RV, c.post->first, c.post->second);
    EXPECT_EQ(messages, expected);
    // A refused entry, or one with no tab, must leave the ribbon on General, where SetUp put it.
    EXPECT_EQ(frame->GetRibbonBar()->ActiveCategoryName(), refused || c.tab.isEmpty() ? "General" : c.tab);
    if (c.view && !refused) {
        ASSERT_NE(frame->GetWorkView(), nullptr);
        EXPECT_EQ(frame->GetWorkView()->ViewId(), c.view);
    } else {
        EXPECT_EQ(frame->GetWorkView(), before.data());
    }
    EXPECT_EQ(dialogs, c.dialog && !refused ? std::vector<FrameDialog>{*c.dialog} : std::vector<FrameDialog>{});
    // The wizard and help entries are not busy-checked, so they run under every Busy value.
    EXPECT_EQ(wizards, c.extra == Extra::Wizard ? 1 : 0);
    ASSERT_EQ(opened.size(), c.extra == Extra::Help ? 1u : 0u);
    if (!opened.empty()) {
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(dataDir.filePath(kHelpFile)));
    }
    // Only "Parameter" resets the opened-database flag, and only when it acts.
    const bool resets = QLatin1String(c.text) == QLatin1String("Parameter") && !refused;
    EXPECT_EQ(g_UseOpenedParamDb.load(), resets ? 0 : 1);
}

std::string EntryCaseName(const ::testing::TestParamInfo<std::tuple<EntryCase, Busy>>& info)
{
    std::string name;
    // Any character that is not alphanumeric becomes '_'. For example, "I/O Monitor" under
    // Busy::Exchange becomes "I_O_Monitor_exchange".
    for (char ch : std::string(std::get<0>(info.param).text))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    // The names are indexed by the Busy value, so their order must follow the enumerators.
    const char* busy[] = {"idle", "exchange", "scope", "monitor", "iomonitor"};
    return name + "_" + busy[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Frame, RVPaneEntry,
                         ::testing::Combine(::testing::ValuesIn(kEntries),
                                            ::testing::Values(Busy::Idle, Busy::Exchange, Busy::Scope, Busy::Monitor,
                                                              Busy::IoMonitorOnly)),
                         EntryCaseName);

TEST_F(RVPane, ADoubleClickActsOnTheEntryUnderTheMouseAndBlankSpaceDoesNothing)
{
    CViewTree* tree = pane->Tree();
    // The wizard entry is selected; the double-click lands on "Alarm History".
    tree->setCurrentItem(Item("Setting Wizard"));
    DoubleClick(tree, Item("Alarm History"));
    RunPosted();
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(messages, (std::vector<Message>{{WM_TREE_SELECT_RV, 4, 0}}));
    EXPECT_EQ(tree->currentItem(), Item("Alarm History"));

    // Blank space below the entries: the selected "Parameter" is not run again.
    messages.clear();
    tree->setCurrentItem(Item("Parameter"));
    QPointer<CView> before = frame->GetWorkView();
    const QPoint blank = BlankPoint(tree);
    // This makes sure the point really misses every row before the test relies on it.
    ASSERT_EQ(tree->itemAt(blank), nullptr);
    DoubleClickAt(tree, blank);
    RunPosted();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(frame->GetWorkView(), before.data());
    EXPECT_EQ(wizards, 0);
    // A null item passed straight to the handler must also do nothing.
    pane->OnTreeDoubleClick(nullptr);
    RunPosted();
    EXPECT_TRUE(messages.empty());
}

TEST_F(RVPane, AnEntryWhoseDialogIsNotThereIsGreyedAndDoesNothing)
{
    QTreeWidgetItem* link = Item("Communication Setting");
    EXPECT_TRUE(link->flags() & Qt::ItemIsEnabled);
    // SetDialogRunner gives back the runner it replaced; the test keeps it so it can put it back
    // below.
    auto runner = frame->SetDialogRunner(FrameDialog::CommuSetting, {});
    EXPECT_FALSE(link->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(Item("RV Driver Contact Way")->flags() & Qt::ItemIsEnabled);
    DoubleClick(pane->Tree(), link);
    // The handler is also called directly, so the greyed entry is refused even when the mouse path
    // is bypassed.
    pane->OnTreeDoubleClick(link);
    RunPosted();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialogs.empty());

    frame->SetDialogRunner(FrameDialog::CommuSetting, runner);
    EXPECT_TRUE(link->flags() & Qt::ItemIsEnabled);
    DoubleClick(pane->Tree(), link);
    RunPosted();
    EXPECT_EQ(messages, (std::vector<Message>{{WM_TREE_SELECT_RV, 5, 1}}));
    EXPECT_EQ(dialogs, std::vector<FrameDialog>{FrameDialog::CommuSetting});
}

TEST_F(RVPane, TheHelpDocumentMissingOrNotOpenedGivesTheBoxNamingItOwnedByThePane)
{
    MessageBoxCapture boxes;
    // The help file was not written yet, so the opener is never reached and the box names the full
    // path that was looked for.
    DoubleClick(pane->Tree(), Item("Help Document PDF"));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("Can not open the PDF help document!"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(dataDir.filePath(kHelpFile)));
    EXPECT_EQ(boxes.Boxes()[0].owner, pane);

    // The file is there, but no viewer takes it.
    WriteHelpFile();
    SetHelpDocumentOpener([this](const QUrl& url) {
        opened.push_back(url);
        return false;
    });
    boxes.Clear();
    DoubleClick(pane->Tree(), Item("Help Document PDF"));
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].owner, pane);
    RunPosted();
    EXPECT_TRUE(messages.empty());
}

TEST_F(RVPane, TheContextMenuSelectsTheEntryAndOnlyPropertiesActs)
{
    CViewTree* tree = pane->Tree();
    tree->setCurrentItem(Item("Parameter"));
    // Building the menu at a row selects that row, here "Scope" over the current "Parameter".
    std::unique_ptr<QMenu> menu(pane->CreateContextMenu(tree->visualItemRect(Item("Scope")).center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(tree->currentItem(), Item("Scope"));

    QStringList enabled, all;
    QAction* properties = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        all << action->text();
        if (action->isEnabled())
            enabled << action->text();
        if (action->data().toInt() == ID_PANE_PROPERTIES)
            properties = action;
    }
    // Seven actions are listed, and separators are skipped. Only "&Properties..." is enabled, and
    // it is found by its command id rather than its text.
    EXPECT_EQ(all, (QStringList{"&Open", "Open &With....", "&Compile", "Cu&t", "&Copy", "&Remove", "&Properties..."}));
    EXPECT_EQ(enabled, QStringList{"&Properties..."});
    ASSERT_NE(properties, nullptr);

    MessageBoxCapture boxes;
    properties->trigger();
    // The toolbar's one button does the same.
    ASSERT_EQ(pane->ToolBar()->actions().size(), 1);
    pane->ToolBar()->actions()[0]->trigger();
    EXPECT_EQ(boxes.Texts(), (QStringList{"Properties....", "Properties...."}));
    for (const auto& box : boxes.Boxes())
        EXPECT_EQ(box.owner, pane);
    // A right-click on blank space keeps the selection.
    std::unique_ptr<QMenu> again(pane->CreateContextMenu(BlankPoint(tree)));
    EXPECT_EQ(tree->currentItem(), Item("Scope"));
    RunPosted();
    EXPECT_TRUE(messages.empty());
}

TEST_F(RVPane, WithoutAMainWindowTheViewEntriesPostNothingAndChangeNoTab)
{
    // A pane of its own, after the frame has gone.
    frame.reset();
    ASSERT_EQ(CMainFrame::Instance(), nullptr);
    CRVPaneView lone;
    lone.resize(240, 400);
    lone.show();
    g_UseOpenedParamDb = 1;
    MessageBoxCapture boxes;
    DoubleClick(lone.Tree(), lone.FindItem({"CorvaneRV"}));
    for (const char* text : {"Parameter", "Scope", "RV Driver Contact Way"})
        DoubleClick(lone.Tree(), lone.FindItem({"CorvaneRV", text}));
    RunPosted();
    EXPECT_TRUE(boxes.Boxes().empty());
    // The editor would load the default database next time.
    EXPECT_EQ(g_UseOpenedParamDb.load(), 0);
    DoubleClick(lone.Tree(), lone.FindItem({"CorvaneRV", "Setting Wizard"}));
    EXPECT_EQ(wizards, 1);
}

// ---- The LK and GZ panes ------------------------------------------------------------------------

struct MappingCase {
    const char* family;  // "LK" or "GZ"
    QStringList path;
    std::optional<Message> post;
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.family << ": " << c.path.join('/').toStdString(); }

// The LK and GZ panes are built on their own, yet their messages are expected at the observer of
// the frame that SetUp made.
class FamilyPane : public MainFrameTest, public ::testing::WithParamInterface<MappingCase> {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(MakeFrame());
        frame->SetFrameMessageObserver([this](int msg, qintptr w, qintptr l) { messages.emplace_back(msg, w, l); });
        for (FrameDialog kind : {FrameDialog::CommuSetting, FrameDialog::ContactUs})
            frame->SetDialogRunner(kind, [](QWidget*) {});
        ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    }
    void TearDown() override
    {
        // Scope is released in case a failed assertion left it claimed; releasing it a second time
        // is part of every run.
        LinkSession::Instance().Release(LineUser::Scope);
        MainFrameTest::TearDown();
    }
    std::vector<Message> messages;
};

TEST_P(FamilyPane, PostsItsMessageWhateverRunsOrNothing)
{
    const MappingCase& c = GetParam();
    std::unique_ptr<CNavTreePane> pane;
    if (QLatin1String(c.family) == QLatin1String("LK"))
        pane = std::make_unique<CLKPaneView>();
    else
        pane = std::make_unique<CGZPaneView>();
    pane->resize(260, 700);
    pane->show();
    // No busy flag is consulted.
    LinkSession::Instance().Claim(LineUser::Scope);
    MessageBoxCapture boxes;

    DoubleClick(pane->Tree(), pane->FindItem(c.path));
    LinkSession::Instance().Release(LineUser::Scope);
    RunPosted();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(messages, c.post ? std::vector<Message>{*c.post} : std::vector<Message>{});
    EXPECT_EQ(pane->Tree()->currentItem(), pane->FindItem(c.path));
}

// Each lambda puts the root's name in front of the path and wraps the post in the pane's own
// message id. The LK pane gives 21 cases and the GZ pane 19. The cases where post is nullopt are
// group entries, which must post nothing.
std::vector<MappingCase> MappingCases()
{
    std::vector<MappingCase> cases;
    const QString lk = QStringLiteral("Corvane-LK");
    const QString gz = QStringLiteral("Corvane-Manufacture");
    auto LK = [&](QStringList path, std::optional<std::pair<qintptr, qintptr>> post) {
        cases.push_back({"LK", QStringList{lk} + path,
                         post ? std::optional<Message>(Message{WM_TREE_SELECT_LK, post->first, post->second})
                              : std::nullopt});
    };
    auto GZ = [&](QStringList path, std::optional<std::pair<qintptr, qintptr>> post) {
        cases.push_back({"GZ", QStringList{gz} + path,
                         post ? std::optional<Message>(Message{WM_TREE_SELECT_GZ, post->first, post->second})
                              : std::nullopt});
    };
    // An empty path stands for the root itself.
    LK({}, {{0, 0}});
    for (const char* group : {"参数编辑器", "参数监视器"})
        for (const char* axis : {"轴-1", "轴-2", "轴-3", "轴-4"})
            LK({group, axis}, {{1, 0}});
    LK({"示波器"}, {{4, 0}});
    LK({"报警历史"}, {{5, 0}});
    LK({"设置", "通讯设置"}, {{6, 1}});
    LK({"联系我们"}, {{8, 0}});
    for (QStringList none : {QStringList{"参数编辑器"}, QStringList{"参数监视器"}, QStringList{"曲线插补器"},
                             QStringList{"设置"}, QStringList{"设置", "系统设置"}, QStringList{"软件帮助"},
                             QStringList{"软件帮助", "HTML帮助文档"}, QStringList{"软件帮助", "PDF帮助文档"}})
        LK(none, std::nullopt);

    GZ({}, {{0, 0}});
    for (const char* group : {"调试", "烤机", "特制品"})
        for (const char* axis : {"轴-1", "轴-2", "轴-3", "轴-4"})
            GZ({group, axis}, {{0, 0}});
    GZ({"设置", "通讯设置"}, {{4, 1}});
    for (QStringList none : {QStringList{"调试"}, QStringList{"烤机"}, QStringList{"特制品"}, QStringList{"设置"},
                             QStringList{"设置", "系统设置"}})
        GZ(none, std::nullopt);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Frame, FamilyPane, ::testing::ValuesIn(MappingCases()),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             // Test names are built from the family and the index, because gtest
                             // accepts only letters, digits and underscores there and the paths
                             // hold non-ASCII text.
                             return std::string(info.param.family) + "_" + std::to_string(info.index);
                         });

TEST(FamilyPanes, TreesHoldTheirEntriesWithTheGroupsExpanded)
{
    CLKPaneView lk;
    CGZPaneView gz;
    EXPECT_EQ(lk.TreeId(), ID_LK_PANE_TREE);
    EXPECT_EQ(gz.TreeId(), ID_GZ_PANE_TREE);
    const QStringList axes{"轴-1", "轴-2", "轴-3", "轴-4"};
    QStringList lkOutline{"Corvane-LK", "  参数编辑器"};
    for (const QString& a : axes)
        lkOutline << "    " + a;
    lkOutline << "  参数监视器";
    for (const QString& a : axes)
        lkOutline << "    " + a;
    lkOutline << "  曲线插补器" << "  示波器" << "  报警历史" << "  设置" << "    系统设置" << "    通讯设置"
              << "  软件帮助" << "    HTML帮助文档" << "    PDF帮助文档" << "  联系我们";
    EXPECT_EQ(Outline(*lk.Tree()), lkOutline);
    for (const char* group : {"参数编辑器", "参数监视器", "设置", "软件帮助"})
        EXPECT_TRUE(lk.FindItem({"Corvane-LK", group})->isExpanded()) << group;
    EXPECT_TRUE(lk.FindItem({"Corvane-LK"})->font(0).bold());

    QStringList gzOutline{"Corvane-Manufacture"};
    for (const char* group : {"调试", "烤机", "特制品"}) {
        gzOutline << QStringLiteral("  ") + QString::fromUtf8(group);
        for (const QString& a : axes)
            gzOutline << "    " + a;
    }
    gzOutline << "  设置" << "    系统设置" << "    通讯设置";
    EXPECT_EQ(Outline(*gz.Tree()), gzOutline);
    for (const char* group : {"调试", "烤机", "特制品", "设置"})
        EXPECT_TRUE(gz.FindItem({"Corvane-Manufacture", group})->isExpanded()) << group;
    // Every entry shows a picture, but for the strip's blank cells.
    EXPECT_FALSE(gz.FindItem({"Corvane-Manufacture", "调试", "轴-1"})->icon(0).isNull());
    EXPECT_FALSE(lk.FindItem({"Corvane-LK", "联系我们"})->icon(0).isNull());
}

// ---- The sample panes ---------------------------------------------------------------------------

TEST(SamplePanes, TheSortButtonTakesTheChosenSortAndTheTreeKeepsItsOrder)
{
    CClassView view;
    const QStringList before = Outline(*view.Tree());
    EXPECT_EQ(before.first(), "FakeApp classes");
    EXPECT_TRUE(before.contains("    m_wndStatusBar"));
    EXPECT_EQ(view.CurrentSort(), ID_SORTING_GROUPBYTYPE);

    QAction* button = nullptr;
    // The sort button is the toolbar action that carries a menu; the last such action wins.
    for (QAction* action : view.ToolBar()->actions())
        if (action->menu())
            button = action;
    ASSERT_NE(button, nullptr);
    QMenu* menu = button->menu();
    auto image = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    const QImage first = image(button->icon());

    // The sort is chosen by triggering the menu action whose data is ID_SORTING_SORTBYACCESS, as a
    // click would.
    for (QAction* sort : menu->actions())
        if (sort->data().toInt() == ID_SORTING_SORTBYACCESS)
            sort->trigger();
    EXPECT_EQ(view.CurrentSort(), ID_SORTING_SORTBYACCESS);
    EXPECT_NE(image(button->icon()), first);
    // The button then shows the toolbar image for the chosen sort, while the tree's outline stays
    // as it was before.
    EXPECT_EQ(image(button->icon()), image(view.ToolbarImage(CClassView::SortImage(ID_SORTING_SORTBYACCESS))));
    EXPECT_EQ(Outline(*view.Tree()), before);

    // The current one again: nothing changes. The menu shows the current sort checked.
    const QImage now = image(button->icon());
    // Choosing the sort already in force is still handled (true) but changes nothing.
    EXPECT_TRUE(view.OnCommand(ID_SORTING_SORTBYACCESS));
    EXPECT_EQ(image(button->icon()), now);
    // aboutToShow is emitted by hand, which makes the menu update its check marks without being
    // shown.
    emit menu->aboutToShow();
    for (QAction* sort : menu->actions())
        EXPECT_EQ(sort->isChecked(), sort->data().toInt() == ID_SORTING_SORTBYACCESS) << sort->text().toStdString();

    MessageBoxCapture boxes;
    EXPECT_TRUE(view.OnCommand(ID_CLASS_ADD_MEMBER_FUNCTION));
    EXPECT_TRUE(view.OnCommand(ID_CLASS_NEW_FOLDER));
    // 140 is an id the class view does not handle, so OnCommand reports false and shows no box.
    EXPECT_FALSE(view.OnCommand(140));
    EXPECT_EQ(boxes.Texts(), (QStringList{"Add member function...", "New Folder..."}));
    // The class browser has no context menu; the entry under the mouse is still selected.
    view.resize(260, 500);
    view.show();
    QTreeWidgetItem* globals = view.FindItem({"FakeApp classes", "Globals"});
    EXPECT_EQ(view.CreateContextMenu(view.Tree()->visualItemRect(globals).center()), nullptr);
    EXPECT_EQ(view.Tree()->currentItem(), globals);
}

TEST(SamplePanes, TheFileViewShowsItsGroupsAndItsPropertiesBox)
{
    CFileView view;
    const QStringList outline = Outline(*view.Tree());
    EXPECT_EQ(outline.mid(0, 3), (QStringList{"FakeApp files", "  FakeApp Source Files", "    FakeApp.cpp"}));
    // The outline has 20 lines: the root plus four groups and their files.
    EXPECT_EQ(outline.size(), 1 + 3 + 6 + 6 + 4);
    EXPECT_TRUE(view.FindItem({"FakeApp files", "FakeApp Header Files"})->isExpanded());
    EXPECT_FALSE(view.FindItem({"FakeApp files", "FakeApp Resource Files"})->isExpanded());
    MessageBoxCapture boxes;
    EXPECT_TRUE(view.OnCommand(ID_PANE_PROPERTIES));
    // ID_PANE_OPEN is not handled by the file view, so only the properties box appears.
    EXPECT_FALSE(view.OnCommand(ID_PANE_OPEN));
    EXPECT_EQ(boxes.Texts(), QStringList{"Properties...."});
}

} // namespace
