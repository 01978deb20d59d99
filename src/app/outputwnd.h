#pragma once
// The output window: a docking pane with three tabs of text lines
// (1 "通讯状态" link and monitors, 2 "参数编辑器" parameter editor, 3 "示波器" oscilloscope).
#include "core/outputlog.h"

#include <QBasicTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QListView>
#include <QString>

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

    // nTab 1..3 as OutputMessage; anything else gives nullptr.
    COutputList* ListForTab(int nTab) const;
    // Brings tab index 0..2 to the front.
    void SetActiveTab(int index) override;
    // "清空窗口内容": empties the list of the tab in front.
    void OnClearWindow();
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
};
