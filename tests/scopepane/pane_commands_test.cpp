// The pane's toolbar: its buttons, the cursor toggle with its kinds, and the commands handed on.
#include "common/scopepanefixture.h"

#include <QAction>
#include <vector>

namespace {

class PaneCommands : public ScopePaneTest {
protected:
    void SetUp() override
    {
        ScopePaneTest::SetUp();
        LoadSettings(ScopeSettingsTexts());
        MakePane();
        // Cursor signals log the kind they carry. The other signals log kind 0, so every Entry
        // compares on the same two fields and whole sequences can be checked at once.
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeCursorOn, [this](int kind) { log.push_back({"on", kind}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeCursorOff, [this](int kind) { log.push_back({"off", kind}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeAnalyze, [this] { log.push_back({"analyze", 0}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ShowScopeData, [this] { log.push_back({"data", 0}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeExport, [this] { log.push_back({"export", 0}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeImport, [this] { log.push_back({"import", 0}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeSendTuning, [this] { log.push_back({"tuning", 0}); });
        QObject::connect(pane.get(), &CPropertiesWnd::ScopeSettingsChanged, [this] { log.push_back({"settings", 0}); });
    }

    // One recorded signal: a short name plus the kind argument, or 0 for signals that have none.
    // operator== lets EXPECT_EQ compare the whole log vector in one assertion.
    struct Entry {
        std::string what;
        int kind;
        bool operator==(const Entry& o) const { return what == o.what && kind == o.kind; }
    };
    // Filled in emission order by the connections made in SetUp; tests clear it or compare it
    // whole.
    std::vector<Entry> log;
};

} // namespace

// Actions are checked by position. Each action's data holds its command ID, and CommandAction must
// map that ID back to the very same action, so both lookups agree.
TEST_F(PaneCommands, ToolbarButtonsInOrder)
{
    CPropertiesToolBar* bar = pane->ToolBar();
    const struct {
        int nID;
        const char* tooltip;
        const char* prompt;
    } expected[] = {
        {154, "在线调参", "示波器在线调参"},   {151, "光标", "示波器光标"},
        {152, "分析", "示波器数据分析"},       {153, "显示数据", "显示示波器各通道数据"},
        {32861, "导出数据", "示波器图像数据导出"}, {32862, "导入数据", "示波器图像数据导入"},
    };
    const QList<QAction*> actions = bar->actions();
    // ASSERT rather than EXPECT, because the loop indexes actions[0] to actions[5] and would read
    // past a shorter list.
    ASSERT_EQ(actions.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(actions[i]->data().toInt(), expected[i].nID);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(expected[i].tooltip));
        EXPECT_EQ(actions[i]->statusTip(), QString::fromUtf8(expected[i].prompt));
        EXPECT_TRUE(actions[i]->isEnabled());
        EXPECT_FALSE(actions[i]->icon().isNull()) << expected[i].nID;
        EXPECT_EQ(bar->CommandAction(expected[i].nID), actions[i]);
    }
    EXPECT_FALSE(bar->AllowShowOnList());
    EXPECT_FALSE(bar->isMovable());
}

// The kind is the index of the cursor text in the select options, so "X" gives 0, "Y" gives 1 and
// "X+Y" gives 2.
TEST_F(PaneCommands, CursorTogglesOnAndOffWithTheSameKind)
{
    const struct {
        const char* select;
        int kind;
    } cases[] = {{"X", 0}, {"Y", 1}, {"X+Y", 2}};
    QAction* button = pane->ToolBar()->CommandAction(ID_SCOPE_CURSOR);
    for (const auto& c : cases) {
        log.clear();
        g_pPropCursorSelect->SetValue(QString::fromUtf8(c.select));
        button->trigger();
        EXPECT_EQ(g_CursorOn, 1);
        EXPECT_EQ(g_CursorKind, c.kind);
        EXPECT_TRUE(button->isChecked());
        // Right after trigger the flags and button state are already set, but the on signal is
        // absent until events are drained, so it reaches listeners through the event queue.
        EXPECT_TRUE(log.empty());  // posted
        DrainEvents();
        // The kind read when the cursors went on goes with the off as well.
        g_pPropCursorSelect->SetValue(QStringLiteral("X"));
        button->trigger();
        EXPECT_EQ(g_CursorOn, 0);
        EXPECT_FALSE(button->isChecked());
        DrainEvents();
        EXPECT_EQ(log, (std::vector<Entry>{{"on", c.kind}, {"off", c.kind}})) << c.select;
    }
}

// With a text that is not one of the options, OnScopeCursor leaves g_CursorKind at its previous
// value, here 2, and still emits the on signal with it.
TEST_F(PaneCommands, UnknownCursorTextKeepsTheKind)
{
    g_CursorKind = 2;
    g_pPropCursorSelect->SetValue(QStringLiteral("Z"));
    pane->OnScopeCursor();
    DrainEvents();
    EXPECT_EQ(log, (std::vector<Entry>{{"on", 2}}));
}

TEST_F(PaneCommands, CursorButtonShowsTheCursorState)
{
    QAction* button = pane->ToolBar()->CommandAction(ID_SCOPE_CURSOR);
    EXPECT_FALSE(button->isChecked());
    // Setting g_CursorOn alone does not move the button; its checked state only follows the flag
    // when OnUpdateCmdUI runs.
    g_CursorOn = 1;  // switched on elsewhere (the ribbon)
    pane->ToolBar()->OnUpdateCmdUI();
    EXPECT_TRUE(button->isChecked());
    g_CursorOn = 0;
    pane->ToolBar()->OnUpdateCmdUI();
    EXPECT_FALSE(button->isChecked());
}

// No DrainEvents here. Each entry must be in the log right after trigger, so these two signals are
// emitted directly rather than queued.
TEST_F(PaneCommands, AnalysisAndDataWindowAreHandedOnAtOnce)
{
    pane->ToolBar()->CommandAction(ID_SCOPE_ANALYZE)->trigger();
    EXPECT_EQ(log, (std::vector<Entry>{{"analyze", 0}}));
    pane->ToolBar()->CommandAction(ID_SCOPE_SHOW_DATA)->trigger();
    EXPECT_EQ(log, (std::vector<Entry>{{"analyze", 0}, {"data", 0}}));
}

// Stored() is taken before and compared after, so neither button may write any settings row. The
// cursor flag and the message boxes must also stay untouched.
TEST_F(PaneCommands, ExportAndImportButtonsAreHandedOnAndStoreNothing)
{
    const std::vector<Cell> before = Stored();
    for (int nID : {ID_SCOPE_EXPORT_DATA, ID_SCOPE_IMPORT_DATA})
        pane->ToolBar()->CommandAction(nID)->trigger();
    DrainEvents();
    EXPECT_EQ(log, (std::vector<Entry>{{"export", 0}, {"import", 0}}));
    EXPECT_EQ(g_CursorOn, 0);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}
