/*
 * Builds two demonstration panes whose trees are fixed in code. Node turns UTF-8 literals into
 * tree nodes. The class view adds a sort menu with four checkable actions. Each action is routed
 * through OnCommand to an action registered with SetCommandAction, and that action calls OnSort.
 * OnSort records the current sort and gives the toolbar button that sort's image. When the menu
 * opens, it checks the action whose stored id equals m_nCurrSort. The file view only lists fixed
 * file names under three folders.
 */
#include "app/panes/samplepanes.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// The arguments are ordered text, image, children, expanded. The braced NavTreeNode puts expanded
// before the children.
NavTreeNode Node(const char* text, int image, std::vector<NavTreeNode> children = {}, bool expanded = false)
{
    return {QString::fromUtf8(text), image, expanded, std::move(children)};
}

} // namespace

// ---- Class browser --------------------------------------------------------------------------------

CNavTreePane::Description CClassView::ClassDescription()
{
    Description d;
    d.caption = QStringLiteral("Class View");
    d.objectName = QStringLiteral("ClassView");
    d.treeId = 2;
    d.treeImages = QStringLiteral(":/res/images/nav_class.svg");
    d.toolbarImages = QStringLiteral(":/res/images/pane_toolbar.svg");
    d.toolbar = {
        {ID_CLASS_SORT_MENU, QStringLiteral("Sort"), SortImage(ID_SORTING_GROUPBYTYPE), {}},
        {ID_CLASS_NEW_FOLDER, QStringLiteral("New Folder"), 1,
         [](CNavTreePane& pane) { pane.Box(QStringLiteral("New Folder...")); }},
    };
    d.explorerMenu = false;
    d.root = Node("FakeApp classes", 0,
                  {
                      Node("CFakeAboutDlg", 1, {Node("CFakeAboutDlg()", 3)}),
                      Node("CFakeApp", 1, {Node("CFakeApp()", 3), Node("InitInstance()", 3), Node("OnAppAbout()", 3)}),
                      Node("CFakeAppDoc", 1,
                           {Node("CFakeAppDoc()", 4), Node("~CFakeAppDoc()", 3), Node("OnNewDocument()", 3)}),
                      Node("CFakeAppView", 1,
                           {Node("CFakeAppView()", 4), Node("~CFakeAppView()", 3), Node("GetDocument()", 3)}, true),
                      Node("CFakeAppFrame", 1,
                           {Node("CFakeAppFrame()", 3), Node("~CFakeAppFrame()", 3), Node("m_wndMenuBar", 6),
                            Node("m_wndToolBar", 6), Node("m_wndStatusBar", 6)}),
                      Node("Globals", 2, {Node("theFakeApp", 5)}, true),
                  },
                  true);
    return d;
}

// Maps 146 to 2, 147 to 3 and 148 to 4. Every other id, 145 included, gives 5.
int CClassView::SortImage(int nId)
{
    switch (nId) {
    case ID_SORTING_SORTALPHABETIC: return 2;
    case ID_SORTING_SORTBYTYPE: return 3;
    case ID_SORTING_SORTBYACCESS: return 4;
    default: return 5;  // group by type
    }
}

CClassView::CClassView(QWidget* parent) : CNavTreePane(ClassDescription(), parent)
{
    // This command has no toolbar button here. It only shows a message box when OnCommand receives
    // its id.
    SetCommandAction(ID_CLASS_ADD_MEMBER_FUNCTION,
                     [](CNavTreePane& pane) { pane.Box(QStringLiteral("Add member function...")); });

    // The sort button opens the menu "Sorting" and shows the image of the current sort.
    m_pSortMenu = new QMenu(QStringLiteral("Sorting"), this);
    const struct {
        int id;
        const char* text;
    } sorts[] = {
        {ID_SORTING_SORTALPHABETIC, "&Sort Alphabeticaly"},
        {ID_SORTING_SORTBYTYPE, "Sort by &Type"},
        {ID_SORTING_SORTBYACCESS, "Sort by Acc&ess"},
        {ID_SORTING_GROUPBYTYPE, "Group by t&ype"},
    };
    for (const auto& s : sorts) {
        // Each menu entry gets the same image that OnSort later gives the button for that sort.
        QAction* action = m_pSortMenu->addAction(ToolbarImage(SortImage(s.id)), QString::fromUtf8(s.text));
        action->setCheckable(true);
        // The stored id lets the aboutToShow handler match the entry against m_nCurrSort.
        action->setData(s.id);
        // The id is copied because s refers to a local array that is gone once the constructor
        // returns, and both lambdas outlive it.
        const int id = s.id;
        // The cast holds only while the pane that runs this action is this CClassView.
        SetCommandAction(id, [id](CNavTreePane& pane) { static_cast<CClassView&>(pane).OnSort(id); });
        // Picking an entry goes through OnCommand with the same id registered above, so menu and
        // command follow one path.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    // The checks are recomputed each time the menu opens. They therefore also reflect a sort set
    // by calling OnSort directly.
    connect(m_pSortMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : m_pSortMenu->actions())
            action->setChecked(action->data().toInt() == m_nCurrSort);
    });
    // Without the sort action on the toolbar, no menu is attached and the sorts stay reachable
    // only through OnCommand.
    if (QAction* button = ToolbarAction(ID_CLASS_SORT_MENU)) {
        button->setMenu(m_pSortMenu);
        // The button is enabled here because the description gave it no action of its own.
        button->setEnabled(true);
        // InstantPopup opens the menu on a plain click instead of a press on a separate arrow.
        if (auto* tool = qobject_cast<QToolButton*>(ToolBar()->widgetForAction(button)))
            tool->setPopupMode(QToolButton::InstantPopup);
    }
}

void CClassView::OnSort(int nId)
{
    // Choosing the sort already shown changes nothing and skips the repaint.
    if (nId == m_nCurrSort)
        return;
    m_nCurrSort = nId;
    if (QAction* button = ToolbarAction(ID_CLASS_SORT_MENU))
        button->setIcon(ToolbarImage(SortImage(nId)));
    // The toolbar is redrawn at once so the new icon shows without waiting for a later paint.
    ToolBar()->repaint();
}

// ---- File browser ---------------------------------------------------------------------------------

CNavTreePane::Description CFileView::FileDescription()
{
    Description d;
    d.caption = QStringLiteral("File View");
    d.objectName = QStringLiteral("FileView");
    d.treeId = 4;
    d.treeImages = QStringLiteral(":/res/images/nav_file.svg");
    d.toolbarImages = QStringLiteral(":/res/images/pane_toolbar.svg");
    d.toolbar = {PropertiesCommand()};
    // Builds leaf nodes that all share one image, in the order the names are given.
    auto files = [](std::initializer_list<const char*> names, int image) {
        std::vector<NavTreeNode> nodes;
        for (const char* name : names)
            nodes.push_back(Node(name, image));
        return nodes;
    };
    // The source and header folders start expanded and the resource folder does not. Resource
    // files reuse image 2, the header image.
    d.root = Node("FakeApp files", 0,
                  {
                      Node("FakeApp Source Files", 0,
                           files({"FakeApp.cpp", "FakeApp.rc", "FakeAppDoc.cpp", "FakeAppView.cpp", "MainFrm.cpp",
                                  "StdAfx.cpp"},
                                 1),
                           true),
                      Node("FakeApp Header Files", 0,
                           files({"FakeApp.h", "FakeAppDoc.h", "FakeAppView.h", "Resource.h", "MainFrm.h", "StdAfx.h"}, 2),
                           true),
                      Node("FakeApp Resource Files", 0,
                           files({"FakeApp.ico", "FakeApp.rc2", "FakeAppDoc.ico", "FakeToolbar.bmp"}, 2)),
                  },
                  true);
    return d;
}

CFileView::CFileView(QWidget* parent) : CNavTreePane(FileDescription(), parent) {}
