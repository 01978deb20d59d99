#pragma once
// The output window: a docking pane with three tabs of text lines
// (1 "通讯状态" link and monitors, 2 "参数编辑器" parameter editor, 3 "示波器" oscilloscope).
#include "core/outputlog.h"

#include <QBasicTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QTabBar>

class QMenu;
class QTabWidget;
class COutputWnd;

// Command of the lists' right-click menu: empties the tab in front.
constexpr int ID_CLEAR_OUTPUT_WINDOW = 32841;

// One output list: plain lines in the order added, one row each, with its right-click menu.
// Several lines can be selected (click, Shift and Ctrl with the mouse or the keys, Ctrl+A); a line
// wider than the list scrolls sideways.
class COutputList : public QListView {
    Q_OBJECT
public:
    explicit COutputList(COutputWnd* owner, QWidget* parent = nullptr);

    // Appends lines at the end and shows the last one: the list is laid out and scrolled once
    // for all of them.
    void AppendLines(const QStringList& lines);
    QStringList Lines() const;
    int LineCount() const;
    // Empties the list.
    void Clear();
    // The selected lines, in list order.
    QStringList SelectedLines() const;
    // The height of one line in the list's font.
    int LineHeight() const;
    // The platform's regular interface font, as the list gets at creation.
    void SetRegularFont();

    // Copies the selected lines to the clipboard, one a line in list order (Ctrl+C, "复制"). With
    // none selected the clipboard stays as it was.
    void OnEditCopy();
    // Empties this list, lines still queued for it included.
    void OnEditClear();
    // The right-click menu: "复制" (Ctrl+C) and "清空窗口内容" (command 32841, the tab in front).
    QMenu* CreateContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class LineModel;
    class LineDelegate;
    void UpdateWidestLine(const QStringList& lines, bool restart);

    COutputWnd* m_owner;
    LineModel* m_pLines = nullptr;
    LineDelegate* m_pDelegate = nullptr;
    // Shows the last line after a resize, until the engineer scrolls away from the end.
    bool m_bFollowEnd = true;
    // Set while new lines are laid out and scrolled to.
    bool m_bAppending = false;
};

// The bar of the output window's tabs, and of a tab taken out of it: a tab dragged away is told,
// then where the cursor goes until the button is released.
class COutputTabBar : public QTabBar {
    Q_OBJECT
public:
    // anywhere: a drag counts once it is longer than the platform's drag distance (the bar of a
    // tab taken out, which moves its window); otherwise once it leaves the bar up or down by that
    // distance.
    explicit COutputTabBar(bool anywhere, QWidget* parent = nullptr);

signals:
    void tabDragStarted(int index, const QPoint& globalPos);
    void tabDragMoved(const QPoint& globalPos);
    void tabDragEnded(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_bAnywhere;
    int m_nPressedTab = -1;
    QPoint m_pressedAt;
    bool m_bDragging = false;
};

// A tab taken out of the output window: a window of its own with the tab's list and, under it,
// the tab. Dragging that tab onto the output window's tabs, or closing the window, puts the tab
// back in its place.
class COutputTabWindow : public QWidget {
    Q_OBJECT
public:
    COutputTabWindow(COutputWnd* owner, int nTab, COutputList* list, const QString& caption);

    int Tab() const { return m_nTab; }
    COutputTabBar* TabBar() const { return m_pTabBar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    COutputWnd* m_owner;
    int m_nTab;
    COutputTabBar* m_pTabBar;
    QPoint m_grabbedAt;  // where the window was taken, from its top left
};

class COutputWnd : public QDockWidget, public IOutputSink {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* parent = nullptr);
    ~COutputWnd() override;

    // The pane that OutputMessage writes to (the newest one created): it installs itself as the
    // output log's sink.
    static COutputWnd* Instance();

    QTabWidget* m_wndTabs = nullptr;
    COutputList* m_wndOutputComm = nullptr;
    COutputList* m_wndOutputParam = nullptr;
    COutputList* m_wndOutputScope = nullptr;

    // nTab 1..3 as OutputMessage; anything else gives nullptr. The list is the tab's wherever the
    // tab is, among the tabs or taken out.
    COutputList* ListForTab(int nTab) const;
    // The tab number (1..3) of a tab's list, or 0.
    int TabOf(const QWidget* list) const;
    // Brings tab index 0..2 (tab number - 1) to the front: among the tabs, or the window it was
    // taken out into.
    void SetActiveTab(int index) override;
    // "清空窗口内容": empties the list of the tab in front.
    void OnClearWindow();

    // Takes the tab at index (as the tabs stand now) out into a window of its own whose top left
    // is at globalPos: the path a drag of the tab out of the bar takes. nullptr for no such tab.
    COutputTabWindow* DetachTab(int index, const QPoint& globalPos);
    // Puts tab nTab (1..3) back in its place among the tabs, in front; its window goes.
    void AttachTab(int nTab);
    // The window tab nTab (1..3) has been taken out into, or nullptr.
    COutputTabWindow* TabWindow(int nTab) const;
    // A tab dropped at globalPos goes back among the tabs: the point lies on them.
    bool IsOverTabs(const QPoint& globalPos) const;
    // Moves a tab's window, and makes it smaller where it must be, into the available area of the
    // screen it is on.
    static void KeepOnScreen(QWidget* window);
    // The regular font on the three lists again, as at creation; runs when the system font or
    // settings change.
    void UpdateFonts();

    // The least time between two flushes of a worker's queued lines into the lists: a worker that
    // logs a line per exchange gets its lines shown in batches, each list laid out and repainted
    // once per batch rather than once per line.
    static constexpr int kFlushIntervalMs = 150;
    // GUI thread: appends the lines queued by every thread, in order: at once when the last flush
    // was kFlushIntervalMs ago or longer, else at that time (a timer).
    void FlushPending() override;
    // Appends what is queued now, however soon after the last flush.
    void FlushNow() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The lines held back for the next flush go to the window that takes the log now (a newer
    // one), or are dropped when none does.
    void HandOverHeldLines();

    QElapsedTimer m_sinceFlush;
    QBasicTimer m_flushTimer;
    COutputTabBar* m_pTabBar = nullptr;
    QPointer<COutputTabWindow> m_tabWindows[3];
    // The window of the tab being dragged out of the bar, until the button is released.
    QPointer<COutputTabWindow> m_pDragged;
};
