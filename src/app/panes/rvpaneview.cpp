/*
 * Builds the description of the RV navigation pane and hands it to CNavTreePane. The description
 * is a "CorvaneRV" root with ten children, a toolbar holding only the properties command, and one
 * double-click action for each entry text. Most actions post WM_TREE_SELECT_RV to the main frame
 * with an item number, and some then activate a ribbon category. The view-switching actions check
 * RefuseIfBusy first. The Alarm History, Setting Wizard, dialog and help entries skip that check.
 */
#include "app/panes/rvpaneview.h"

#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "core/programstate.h"
#include "link/linksession.h"
#include "app/setupwizard.h"
#include "params/paramstate.h"

namespace {

// Asks the main frame for item (wParam) with the open flag (lParam); false without a frame.
bool Post(CMainFrame* frame, qintptr item, qintptr open = 0)
{
    // With no frame nothing is posted, and the false result makes callers skip the ribbon switch.
    if (!frame)
        return false;
    frame->PostFrameMessage(WM_TREE_SELECT_RV, item, open);
    return true;
}

} // namespace

CNavTreePane::Description CRVPaneView::RVDescription()
{
    Description d;
    d.caption = QStringLiteral("CorvaneRV");
    d.objectName = QStringLiteral("NavPane");
    d.treeId = ID_RV_PANE_TREE;
    d.treeImages = QStringLiteral(":/res/images/nav_rv.svg");
    d.toolbarImages = QStringLiteral(":/res/images/pane_toolbar.svg");
    d.toolbar = {PropertiesCommand()};
    // The root uses image 10 and starts expanded. Each child's number is its tree image, not the
    // item posted to the frame. For example, Scope shows image 1 but posts item 3.
    d.root = {QStringLiteral("CorvaneRV"), 10, true,
              {
                  {QStringLiteral("Parameter"), 0},
                  {QStringLiteral("Scope"), 1},
                  {QStringLiteral("Mode Control"), 2},
                  {QStringLiteral("D-Parameter Monitor"), 3},
                  {QStringLiteral("I/O Monitor"), 4},
                  {QStringLiteral("Alarm History"), 5},
                  {QStringLiteral("Setting Wizard"), 6},
                  {QStringLiteral("Communication Setting"), 7},
                  {QStringLiteral("Help Document PDF"), 8},
                  {QStringLiteral("RV Driver Contact Way"), 9},
              }};

    // An entry that asks the frame for a view is refused while an exchange runs.
    auto view = [](qintptr item, QString tab = {}) {
        // Item and tab are captured by value, so each returned action keeps its own pair after the
        // outer lambda has returned.
        return [item, tab](CNavTreePane& pane) {
            if (RefuseIfBusy(&pane))
                return;
            CMainFrame* frame = MainFrame();
            // The ribbon category changes only when the post went out and a tab was given.
            // view(0), view(6) and view(2) only switch the view.
            if (Post(frame, item) && !tab.isEmpty())
                frame->ActivateRibbonCategory(tab);
        };
    };
    // Each key repeats an entry text of d.root exactly, the root included.
    d.doubleClick = {
        {QStringLiteral("CorvaneRV"), view(0)},
        {QStringLiteral("Parameter"),
         [](CNavTreePane& pane) {
             if (RefuseIfBusy(&pane))
                 return;
             // The editor loads the default parameter database, not one opened before.
             g_UseOpenedParamDb = 0;
             CMainFrame* frame = MainFrame();
             if (Post(frame, 1))
                 frame->ActivateRibbonCategory(RibbonCategoryParameter());
         }},
        {QStringLiteral("Scope"), view(3, RibbonCategoryScope())},
        {QStringLiteral("Mode Control"), view(8, RibbonCategoryModeControl())},
        {QStringLiteral("D-Parameter Monitor"), view(6)},
        {QStringLiteral("I/O Monitor"), view(2)},
        {QStringLiteral("Alarm History"), [](CNavTreePane&) { Post(MainFrame(), 4); }},
        {QStringLiteral("Setting Wizard"), [](CNavTreePane&) { RunSetupWizard(); }},
        {QStringLiteral("Communication Setting"), [](CNavTreePane&) { Post(MainFrame(), 5, 1); },
         FrameHasDialog(FrameDialog::CommuSetting)},
        {QStringLiteral("Help Document PDF"), [](CNavTreePane& pane) { OpenHelpDocument(&pane); }},
        {QStringLiteral("RV Driver Contact Way"), [](CNavTreePane&) { Post(MainFrame(), 7); },
         FrameHasDialog(FrameDialog::ContactUs)},
    };
    return d;
}

CRVPaneView::CRVPaneView(QWidget* parent) : CNavTreePane(RVDescription(), parent) {}
