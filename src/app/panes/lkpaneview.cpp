/*
 * Describes the LK and GZ navigation panes: the tree of entries, the toolbar with the properties
 * button, and the double-click table. Each action in that table posts a tree-select frame message
 * to the main frame. Each pane's constructor hands its description to CNavTreePane, which builds
 * the widgets. Tree entries with no text in the table, such as the settings groups or "系统设置", do
 * nothing when double-clicked.
 */
#include "app/panes/lkpaneview.h"

#include "app/mainfrm.h"

namespace {

// A double-click action that posts nMsg (item, open) to the main frame, when there is one.
CNavTreePane::EntryAction Post(int nMsg, qintptr item, qintptr open = 0)
{
    // The lambda holds copies of the message and its two values. The frame is looked up at each
    // double-click, so with no main frame at that moment the click does nothing.
    return [nMsg, item, open](CNavTreePane&) {
        if (CMainFrame* frame = CNavTreePane::MainFrame())
            frame->PostFrameMessage(nMsg, item, open);
    };
}

// Gives four children "轴-1" to "轴-4", all with the same image index. Every parent gets the same
// texts, and entries are matched by text alone, so a double-click cannot tell one parent's axis
// from another's.
std::vector<NavTreeNode> Axes(int image)
{
    std::vector<NavTreeNode> axes;
    for (int n = 1; n <= 4; ++n)
        axes.push_back({QStringLiteral("轴-%1").arg(n), image});
    return axes;
}

} // namespace

CNavTreePane::Description CLKPaneView::LKDescription()
{
    Description d;
    d.caption = QStringLiteral("Corvane-LK");
    d.objectName = QStringLiteral("LKNavPane");
    d.treeId = ID_LK_PANE_TREE;
    d.treeImages = QStringLiteral(":/res/images/nav_lk.svg");
    d.toolbarImages = QStringLiteral(":/res/images/pane_toolbar.svg");
    d.toolbar = {PropertiesCommand()};
    // The numbers are indices into the LK tree strip; the groups marked true start expanded.
    d.root = {QStringLiteral("Corvane-LK"), 0, true,
              {
                  {QStringLiteral("参数编辑器"), 1, true, Axes(2)},
                  {QStringLiteral("参数监视器"), 3, true, Axes(2)},
                  {QStringLiteral("曲线插补器"), 4},
                  {QStringLiteral("示波器"), 5},
                  {QStringLiteral("报警历史"), 6},
                  {QStringLiteral("设置"), 7, true,
                   {{QStringLiteral("系统设置"), 8}, {QStringLiteral("通讯设置"), 9}}},
                  {QStringLiteral("软件帮助"), 10, true,
                   {{QStringLiteral("HTML帮助文档"), 11}, {QStringLiteral("PDF帮助文档"), 12}}},
                  {QStringLiteral("联系我们"), 13},
              }};
    // The root posts the value 0. The table is searched in order and the first text that matches
    // wins, so later duplicates never run.
    d.doubleClick = {{QStringLiteral("Corvane-LK"), Post(WM_TREE_SELECT_LK, 0)}};
    // An axis opens the LK parameter list, under either parent.
    for (const NavTreeNode& axis : Axes(2))
        d.doubleClick.push_back({axis.text, Post(WM_TREE_SELECT_LK, 1)});
    // "通讯设置" and "联系我们" are greyed, and do nothing, while the main frame lacks their dialog.
    // "通讯设置" is the only one that posts 1 as its second value.
    d.doubleClick.insert(d.doubleClick.end(), {
        {QStringLiteral("示波器"), Post(WM_TREE_SELECT_LK, 4)},
        {QStringLiteral("报警历史"), Post(WM_TREE_SELECT_LK, 5)},
        {QStringLiteral("通讯设置"), Post(WM_TREE_SELECT_LK, 6, 1), FrameHasDialog(FrameDialog::CommuSetting)},
        {QStringLiteral("联系我们"), Post(WM_TREE_SELECT_LK, 8), FrameHasDialog(FrameDialog::ContactUs)},
    });
    return d;
}

// The description is built anew for each pane created.
CLKPaneView::CLKPaneView(QWidget* parent) : CNavTreePane(LKDescription(), parent) {}

// The GZ tree has three groups, each holding the same four axes with image 8, plus the settings
// group; "系统设置" has no double-click entry.
CNavTreePane::Description CGZPaneView::GZDescription()
{
    Description d;
    d.caption = QStringLiteral("Corvane-Manufacture");
    d.objectName = QStringLiteral("GZNavPane");
    d.treeId = ID_GZ_PANE_TREE;
    d.treeImages = QStringLiteral(":/res/images/nav_gz.svg");
    d.toolbarImages = QStringLiteral(":/res/images/pane_toolbar.svg");
    d.toolbar = {PropertiesCommand()};
    d.root = {QStringLiteral("Corvane-Manufacture"), 0, true,
              {
                  {QStringLiteral("调试"), 1, true, Axes(8)},
                  {QStringLiteral("烤机"), 3, true, Axes(8)},
                  {QStringLiteral("特制品"), 9, true, Axes(8)},
                  {QStringLiteral("设置"), 4, true,
                   {{QStringLiteral("系统设置"), 5}, {QStringLiteral("通讯设置"), 6}}},
              }};
    // The root and every axis give the GZ home page.
    d.doubleClick = {{QStringLiteral("Corvane-Manufacture"), Post(WM_TREE_SELECT_GZ, 0)}};
    for (const NavTreeNode& axis : Axes(8))
        d.doubleClick.push_back({axis.text, Post(WM_TREE_SELECT_GZ, 0)});
    // Posts 4 with the second value 1, and is greyed while the frame has no communication-settings
    // dialog.
    d.doubleClick.push_back(
        {QStringLiteral("通讯设置"), Post(WM_TREE_SELECT_GZ, 4, 1), FrameHasDialog(FrameDialog::CommuSetting)});
    return d;
}

// The description is built anew for each pane created.
CGZPaneView::CGZPaneView(QWidget* parent) : CNavTreePane(GZDescription(), parent) {}
