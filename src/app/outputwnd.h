#pragma once
// The output window: a docking pane with three tabs of text lines
// (1 "通讯状态" link and monitors, 2 "参数编辑器" parameter editor, 3 "示波器" oscilloscope).
#include "core/outputlog.h"

#include <QDockWidget>
#include <QPlainTextEdit>
#include <QString>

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

    // GUI thread: appends the lines queued by every thread, in order.
    void FlushPending() override;
};
