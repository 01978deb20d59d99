/*
 * Builds a navigation pane from a Description: it loads the two image strips, adds the toolbar
 * buttons and their command actions, and fills the tree recursively from the root node. A
 * double-click uses the first Entry whose text equals the item's text. Toolbar buttons and the
 * "Explorer" menu both run commands by id through m_commands. Availability is worked out at
 * construction and on every show, then checked again at the double-click itself.
 */
#include "app/panes/navtreepane.h"

#include "app/mainfrm.h"
#include "platform/ui/imagestrip.h"
#include "platform/ui/messagebox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

constexpr int kImageSize = 16;

// An empty path gives no images. A failed load is only logged; icons asked for outside the strip
// come back null through ImageAt.
std::vector<QIcon> LoadImages(const QString& path)
{
    std::vector<QIcon> images;
    if (path.isEmpty())
        return images;
    QString error;
    if (!ui::LoadImageStrip(path, kImageSize, images, error))
        qWarning("Can't load bitmap: %s (%s)", qPrintable(path), qPrintable(error));
    return images;
}

QIcon ImageAt(const std::vector<QIcon>& images, int index)
{
    // The bounds are checked both ways: with 12 images, index 12 or -1 gives a null icon.
    return index >= 0 && index < static_cast<int>(images.size()) ? images[static_cast<size_t>(index)] : QIcon();
}

} // namespace

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(kImageSize, kImageSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click acts on the entry; it does not open it for editing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree emits customContextMenuRequested instead of showing a menu itself; the pane
    // connects that signal to ShowContextMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

bool CViewTree::IsTextCut(const QModelIndex& index) const
{
    // For example, a row 80 px wide whose text needs 120 px counts as cut and gets a tooltip. An
    // invalid index, such as blank space, is never cut.
    return index.isValid() && visualRect(index).width() < sizeHintForIndex(index).width();
}

bool CViewTree::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (IsTextCut(index))
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), visualRect(index));
    else
        QToolTip::hideText();
    // Every tooltip event is consumed here, so the base class never shows its own. With nothing
    // cut under the cursor, any tooltip still showing is hidden.
    return true;
}

CPaneToolBar::CPaneToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    // The toolbar's icons are 16 by 15 px, one less in height than the tree's.
    setIconSize(QSize(kImageSize, kImageSize - 1));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Not among the frame's toolbars: the frame's toolbar menus never list it.
    toggleViewAction()->setVisible(false);
}

CNavTreePane::CNavTreePane(const Description& description, QWidget* parent)
    : CDockablePane(description.caption, description.objectName, parent),
      m_nTreeId(description.treeId),
      m_bExplorerMenu(description.explorerMenu),
      m_entries(description.doubleClick)
{
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    // The strips are loaded before the buttons and items are made, because both take their icons
    // at creation.
    m_treeImages = LoadImages(description.treeImages);
    m_toolbarImages = LoadImages(description.toolbarImages);

    m_pToolBar = new CPaneToolBar(body);
    m_pToolBar->setObjectName(description.objectName + QStringLiteral("ToolBar"));
    for (const Command& command : description.toolbar) {
        QAction* action = m_pToolBar->addAction(ImageAt(m_toolbarImages, command.image), command.text);
        // Removes mnemonic markers from the tooltip, so "&Open" would show as "Open".
        action->setToolTip(QString(command.text).remove(QLatin1Char('&')));
        // The button is recorded before SetCommandAction runs, so that call finds it and disables
        // it when the command has no action.
        m_toolbarActions[command.id] = action;
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        SetCommandAction(command.id, command.act);
    }
    layout->addWidget(m_pToolBar);

    m_pTree = new CViewTree(body);
    m_pTree->setObjectName(description.objectName + QStringLiteral("Tree"));
    // The one-pixel frame in the button-shadow colour.
    m_pTree->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_pTree->setLineWidth(1);
    QPalette framePalette = m_pTree->palette();
    framePalette.setColor(QPalette::WindowText, framePalette.color(QPalette::Dark));
    m_pTree->setPalette(framePalette);
    // Stretch factor 1 gives the tree all the height the toolbar leaves.
    layout->addWidget(m_pTree, 1);
    setWidget(body);
    // Focusing the pane sends the focus on to the tree.
    setFocusProxy(m_pTree);

    FillTree(description.root);
    // Runs after FillTree, since it walks the items just added.
    UpdateEntries();

    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
    connect(m_pTree, &QWidget::customContextMenuRequested, this, &CNavTreePane::ShowContextMenu);
}

CNavTreePane::Command CNavTreePane::PropertiesCommand()
{
    // Image 0 of the toolbar strip.
    return {ID_PANE_PROPERTIES, QStringLiteral("Properties"), 0,
            [](CNavTreePane& pane) { pane.Box(QStringLiteral("Properties....")); }};
}

int CNavTreePane::WidthForEntries() const
{
    // The pane's own frame, the tree's frame and scroll bar, and the widest entry with its indent.
    return width() - m_pTree->viewport()->width() + m_pTree->EntriesWidth();
}

QIcon CNavTreePane::TreeImage(int index) const { return ImageAt(m_treeImages, index); }

QIcon CNavTreePane::ToolbarImage(int index) const { return ImageAt(m_toolbarImages, index); }

QTreeWidgetItem* CNavTreePane::MakeItem(const NavTreeNode& node) const
{
    auto* item = new QTreeWidgetItem(QStringList{node.text});
    item->setIcon(0, TreeImage(node.image));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void CNavTreePane::AddChildren(QTreeWidgetItem* parent, const NavTreeNode& node)
{
    for (const NavTreeNode& child : node.children) {
        QTreeWidgetItem* item = MakeItem(child);
        parent->addChild(item);
        AddChildren(item, child);
        // Depth first: an item's whole subtree is added before the item is expanded.
        item->setExpanded(child.expanded);
    }
}

void CNavTreePane::FillTree(const NavTreeNode& root)
{
    QTreeWidgetItem* top = MakeItem(root);
    QFont bold = top->font(0);
    bold.setBold(true);
    // Only the root is bold; children made by MakeItem keep the tree's font.
    top->setFont(0, bold);
    m_pTree->addTopLevelItem(top);
    AddChildren(top, root);
    top->setExpanded(root.expanded);
}

QTreeWidgetItem* CNavTreePane::FindItem(const QStringList& path) const
{
    QTreeWidgetItem* found = nullptr;
    for (int depth = 0; depth < path.size(); ++depth) {
        // Depth 0 searches the top-level items, each later depth the children of the item found so
        // far. An empty path returns nullptr.
        const int count = found ? found->childCount() : m_pTree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        // Takes the first child with an equal text; later siblings with the same text are never
        // reached.
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : m_pTree->topLevelItem(i);
            if (item->text(0) == path[depth])
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

const CNavTreePane::Entry* CNavTreePane::EntryFor(const QString& text) const
{
    // A linear search: the first entry with the text wins, exactly as in the description's order.
    for (const Entry& entry : m_entries)
        if (entry.text == text)
            return &entry;
    return nullptr;
}

void CNavTreePane::UpdateEntries()
{
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        const Entry* entry = EntryFor((*it)->text(0));
        // An item stays enabled when it has no entry, when its entry has no availability check, or
        // when the check passes. Only ItemIsEnabled changes; the other flags are kept.
        const bool enabled = !entry || !entry->available || entry->available();
        Qt::ItemFlags flags = (*it)->flags();
        (*it)->setFlags(enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
    }
}

void CNavTreePane::showEvent(QShowEvent* event)
{
    // Runs before the base show, so the tree appears with current states.
    UpdateEntries();
    CDockablePane::showEvent(event);
}

void CNavTreePane::OnTreeDoubleClick(QTreeWidgetItem* item)
{
    // A greyed item is ignored, even though the check below would be run again.
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    // The item is selected even when no entry matches its text.
    m_pTree->setCurrentItem(item);
    const Entry* entry = EntryFor(item->text(0));
    // Availability is asked again, since the dialog may have gone since the last UpdateEntries.
    if (entry && entry->act && (!entry->available || entry->available()))
        entry->act(*this);
}

bool CNavTreePane::OnCommand(int nId)
{
    const auto found = m_commands.find(nId);
    if (found == m_commands.end() || !found->second)
        return false;
    // A copy: the action may replace itself.
    auto act = found->second;
    act(*this);
    return true;
}

void CNavTreePane::SetCommandAction(int nId, std::function<void(CNavTreePane&)> act)
{
    m_commands[nId] = std::move(act);
    // Reads the stored action after the move. An empty function disables the button.
    const bool enabled = static_cast<bool>(m_commands[nId]);
    if (QAction* action = ToolbarAction(nId))
        action->setEnabled(enabled);
}

QAction* CNavTreePane::ToolbarAction(int nId) const
{
    const auto found = m_toolbarActions.find(nId);
    return found == m_toolbarActions.end() ? nullptr : found->second;
}

QMenu* CNavTreePane::CreateContextMenu(const QPoint& pos)
{
    // A right-click on blank space leaves the selection as it was.
    if (QTreeWidgetItem* item = m_pTree->itemAt(pos))
        m_pTree->setCurrentItem(item);
    m_pTree->setFocus(Qt::PopupFocusReason);
    // The tree takes the focus even when there is no menu to show.
    if (!m_bExplorerMenu)
        return nullptr;

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Explorer"));
    const struct {
        int id;
        const char* text;
        QKeySequence keys;
    } entries[] = {
        {ID_PANE_OPEN, "&Open", {}},
        {ID_PANE_OPEN_WITH, "Open &With....", {}},
        {ID_PANE_COMPILE, "&Compile", {}},
        {ID_PANE_CUT, "Cu&t", QKeySequence(QStringLiteral("Ctrl+X"))},
        {ID_PANE_COPY, "&Copy", QKeySequence(QStringLiteral("Ctrl+C"))},
        {ID_PANE_CLEAR, "&Remove", {}},
        {ID_PANE_PROPERTIES, "&Properties...", {}},
    };
    for (const auto& e : entries) {
        // The separators split the menu into Open, Open With and Compile; then Cut, Copy and
        // Remove; then Properties.
        if (e.id == ID_PANE_PROPERTIES || e.id == ID_PANE_CUT)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromUtf8(e.text));
        action->setShortcut(e.keys);
        action->setData(e.id);
        const auto found = m_commands.find(e.id);
        // Entries without an action of this pane are shown greyed.
        action->setEnabled(found != m_commands.end() && found->second);
        const int id = e.id;
        // Menu entries run through OnCommand, which looks the action up again at the moment the
        // entry is chosen.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return menu;
}

void CNavTreePane::ShowContextMenu(const QPoint& pos)
{
    QMenu* menu = CreateContextMenu(pos);
    if (!menu)
        return;
    // The menu deletes itself once closed, which settles the ownership that CreateContextMenu
    // hands to its caller.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_pTree->viewport()->mapToGlobal(pos));
}

// The box is shown without an icon.
void CNavTreePane::Box(const QString& text) { ui::ShowMessageBox(this, text, ui::BoxIcon::None); }

CMainFrame* CNavTreePane::MainFrame() { return CMainFrame::Instance(); }

std::function<bool()> CNavTreePane::FrameHasDialog(FrameDialog kind)
{
    // The frame is looked up at each call, so availability follows the frame's dialogs as they
    // come and go.
    return [kind] {
        CMainFrame* frame = MainFrame();
        return frame && frame->HasDialog(kind);
    };
}
