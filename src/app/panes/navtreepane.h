#pragma once
// The tree pane every navigation pane is made of: a one-row pane toolbar over a tree with a fixed
// set of entries, each with its image from the pane's image strip. What a double-click on an
// entry does, which buttons the toolbar has and whether the tree has the "Explorer" context menu
// come from the pane's description; the pane itself holds no state between double-clicks.
#include "platform/ui/dockablepane.h"

#include <QIcon>
#include <QString>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <vector>

class CMainFrame;
enum class FrameDialog;
class QAction;
class QMenu;

// The tree control of the navigation panes.
class CViewTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CViewTree(QWidget* parent = nullptr);
    // True when the entry's text does not fit its row as the tree is now and is shown cut.
    bool IsTextCut(const QModelIndex& index) const;
    // The width the widest entry takes with its indent.
    int EntriesWidth() const { return sizeHintForColumn(0); }

protected:
    // A cut entry shows its whole text as a tooltip.
    bool viewportEvent(QEvent* event) override;
};

// The pane's toolbar: never listed among the frame's toolbars, its buttons act on the pane only.
class CPaneToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CPaneToolBar(QWidget* parent = nullptr);
};

// Commands of the panes' toolbars and menus.
constexpr int ID_PANE_PROPERTIES = 135;  // "&Properties..."
constexpr int ID_PANE_OPEN = 136;
constexpr int ID_PANE_OPEN_WITH = 137;
constexpr int ID_PANE_COMPILE = 138;
constexpr int ID_PANE_CUT = 57635;
constexpr int ID_PANE_COPY = 57634;
constexpr int ID_PANE_CLEAR = 57632;

// One entry of a pane's tree and the entries below it.
struct NavTreeNode {
    QString text;
    int image = 0;                       // index into the pane's image strip
    bool expanded = false;
    std::vector<NavTreeNode> children = {};
};

class CNavTreePane : public CDockablePane {
    Q_OBJECT
public:
    // What a double-click on an entry with this text does.
    using EntryAction = std::function<void(CNavTreePane& pane)>;
    struct Entry {
        QString text;
        EntryAction act;
        // False while what the entry opens is not there: the entry is then shown greyed and a
        // double-click on it does nothing. Empty: always there.
        std::function<bool()> available = {};
    };
    // A toolbar button or menu entry: its command id, text and image in the toolbar strip
    // (-1: none). A command without an action is shown disabled.
    struct Command {
        int id;
        QString text;
        int image = -1;
        std::function<void(CNavTreePane& pane)> act;
    };
    struct Description {
        QString caption;         // the pane's title
        QString objectName;      // the name the window layout keeps it under
        int treeId = 0;          // the tree's control id
        QString treeImages;      // image strip of the tree, 16 px per image
        QString toolbarImages;   // image strip of the toolbar, 16 px per image
        NavTreeNode root;        // drawn bold
        std::vector<Command> toolbar;
        bool explorerMenu = true;        // the tree's context menu "Explorer"
        std::vector<Entry> doubleClick;  // matched exactly against the entry's text, first wins
    };

    CNavTreePane(const Description& description, QWidget* parent = nullptr);

    // The one button of the navigation panes' toolbar (also "&Properties..." of their menu): a
    // box "Properties....".
    static Command PropertiesCommand();

    CViewTree* Tree() const { return m_pTree; }
    CPaneToolBar* ToolBar() const { return m_pToolBar; }
    int TreeId() const { return m_nTreeId; }
    // The tree's image for an index of the strip (a null icon outside it).
    QIcon TreeImage(int index) const;
    QIcon ToolbarImage(int index) const;
    // The pane's width that shows every entry of the tree whole.
    int WidthForEntries() const;
    // The tree's entry whose texts from the root down are path ("CorvaneRV", "Scope"), or nullptr.
    QTreeWidgetItem* FindItem(const QStringList& path) const;

    // Acts on a double-click on item: it becomes the selected item, then the first entry of the
    // description with its exact text runs. nullptr (blank space) does nothing.
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    // Greys the entries whose target is not there, and enables the others.
    void UpdateEntries();
    // Runs a command of the pane's toolbar or menus; false when it has no action.
    bool OnCommand(int nId);
    // The context menu the tree shows for a request at pos (tree viewport coordinates): the item
    // there becomes the selected item; nullptr when the pane has no menu for its tree. The caller
    // owns the menu.
    QMenu* CreateContextMenu(const QPoint& pos);

    // Shows a plain box owned by the pane.
    void Box(const QString& text);

    // The main window the panes' messages go to; nullptr when there is none.
    static CMainFrame* MainFrame();
    // An entry's availability: the main frame is there and has the dialog kind.
    static std::function<bool()> FrameHasDialog(FrameDialog kind);

protected:
    void showEvent(QShowEvent* event) override;
    // Replaces the action of a command, also on its toolbar button and menu entries.
    void SetCommandAction(int nId, std::function<void(CNavTreePane& pane)> act);
    // The toolbar button of a command, or nullptr.
    QAction* ToolbarAction(int nId) const;

private:
    void FillTree(const NavTreeNode& root);
    void AddChildren(QTreeWidgetItem* parent, const NavTreeNode& node);
    const Entry* EntryFor(const QString& text) const;
    QTreeWidgetItem* MakeItem(const NavTreeNode& node) const;
    void ShowContextMenu(const QPoint& pos);

    CViewTree* m_pTree = nullptr;
    CPaneToolBar* m_pToolBar = nullptr;
    int m_nTreeId = 0;
    std::vector<QIcon> m_treeImages;
    std::vector<QIcon> m_toolbarImages;
    bool m_bExplorerMenu = true;
    std::vector<Entry> m_entries;
    std::map<int, std::function<void(CNavTreePane&)>> m_commands;
    std::map<int, QAction*> m_toolbarActions;
};
