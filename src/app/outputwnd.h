#pragma once
// The output window: a docking pane with three tabs of text lines
// (1 "通讯状态" link and monitors, 2 "参数编辑器" parameter editor, 3 "示波器" oscilloscope).
#include <QDockWidget>
#include <QPlainTextEdit>
#include <QString>
#include <functional>

class QTabWidget;
class COutputWnd;

// Command of the lists' right-click menu: empties the tab in front.
constexpr int ID_CLEAR_OUTPUT_WINDOW = 32841;

// One output list: plain lines, no wrap, read-only, with its right-click menu.
class COutputList : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit COutputList(COutputWnd* owner, QWidget* parent = nullptr);

    // Appends lines at the end and shows the last one.
    void AppendLines(const QStringList& lines);
    QStringList Lines() const;
    int LineCount() const;
    // Empties the list.
    void Clear();

    void OnEditCopy();
    void OnEditClear();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    COutputWnd* m_owner;
    int m_lines = 0;
};

class COutputWnd : public QDockWidget {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* parent = nullptr);
    ~COutputWnd() override;

    // The pane that OutputMessage writes to (the newest one created).
    static COutputWnd* Instance();

    QTabWidget* m_wndTabs = nullptr;
    COutputList* m_wndOutputComm = nullptr;
    COutputList* m_wndOutputParam = nullptr;
    COutputList* m_wndOutputScope = nullptr;

    // nTab 1..3 as OutputMessage; anything else gives nullptr.
    COutputList* ListForTab(int nTab) const;
    // Brings tab index 0..2 to the front.
    void SetActiveTab(int index);
    // "清空窗口内容": empties the list of the tab in front.
    void OnClearWindow();

    // GUI thread: appends the lines queued by every thread, in order.
    void FlushPending();
};

// Appends strText as a new last line to output tab nTab (1, 2 or 3) and scrolls that tab to its
// end. Any other nTab does nothing. Callable from any thread; never blocks a worker.
void OutputMessage(QString strText, int nTab);
// Brings output tab index 0..2 to the front; callable from any thread.
void SelectOutputTab(int index);
// Empties output tab nTab (1, 2 or 3); callable from any thread, ordered with OutputMessage.
void ClearOutputTab(int nTab);

// Sees every OutputMessage call on the calling thread (tests); an empty function removes it.
using OutputObserver = std::function<void(int nTab, const QString& text)>;
OutputObserver SetOutputObserver(OutputObserver observer);
