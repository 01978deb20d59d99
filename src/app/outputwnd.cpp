#include "app/outputwnd.h"

#include "platform/ui/messagebox.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <vector>

COutputList::COutputList(COutputWnd* owner, QWidget* parent) : QPlainTextEdit(parent), m_owner(owner)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void COutputList::AppendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    for (const QString& line : lines) {
        // One block per line: a line's own breaks would split it, so they are shown as spaces.
        QString text = line;
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        appendPlainText(text);
        ++m_lines;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QStringList COutputList::Lines() const
{
    QStringList out;
    if (m_lines == 0)
        return out;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

int COutputList::LineCount() const { return m_lines; }

void COutputList::Clear()
{
    clear();
    m_lines = 0;
}

void COutputList::OnEditCopy() { ui::ShowMessageBox(QStringLiteral("Copy output"), ui::BoxIcon::Information); }

void COutputList::OnEditClear() { ui::ShowMessageBox(QStringLiteral("Clear output"), ui::BoxIcon::Information); }

void COutputList::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus();
    // Made with new, and nothing of this list touched after it once the list is gone.
    QPointer<COutputList> self(this);
    QPointer<QMenu> menu = new QMenu(this);
    QAction* clear = menu->addAction(QStringLiteral("清空窗口内容"));
    clear->setData(ID_CLEAR_OUTPUT_WINDOW);
    const bool cleared = menu->exec(event->globalPos()) == clear;
    delete menu;
    if (self && cleared && m_owner)
        m_owner->OnClearWindow();
}

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(QStringLiteral("输出窗口"), parent)
{
    setObjectName(QStringLiteral("OutputWnd"));
    m_wndTabs = new QTabWidget(this);
    m_wndTabs->setTabPosition(QTabWidget::South);
    m_wndTabs->setDocumentMode(true);
    m_wndOutputComm = new COutputList(this, m_wndTabs);
    m_wndOutputParam = new COutputList(this, m_wndTabs);
    m_wndOutputScope = new COutputList(this, m_wndTabs);
    m_wndTabs->addTab(m_wndOutputComm, QStringLiteral("通讯状态"));
    m_wndTabs->addTab(m_wndOutputParam, QStringLiteral("参数编辑器"));
    m_wndTabs->addTab(m_wndOutputScope, QStringLiteral("示波器"));
    setWidget(m_wndTabs);
    SetOutputSink(this);
}

COutputWnd::~COutputWnd() { ResetOutputSink(this); }

COutputWnd* COutputWnd::Instance() { return dynamic_cast<COutputWnd*>(CurrentOutputSink()); }

COutputList* COutputWnd::ListForTab(int nTab) const
{
    switch (nTab) {
    case 1: return m_wndOutputComm;
    case 2: return m_wndOutputParam;
    case 3: return m_wndOutputScope;
    default: return nullptr;
    }
}

void COutputWnd::SetActiveTab(int index)
{
    if (index >= 0 && index < m_wndTabs->count())
        m_wndTabs->setCurrentIndex(index);
}

void COutputWnd::OnClearWindow()
{
    if (COutputList* list = ListForTab(m_wndTabs->currentIndex() + 1)) {
        FlushPending();
        list->Clear();
    }
}

void COutputWnd::FlushPending()
{
    std::vector<PendingOutput> ops = TakePendingOutput();
    // Group consecutive lines of one tab so that each list scrolls once per batch.
    QStringList run;
    int runTab = 0;
    auto flushRun = [&] {
        if (COutputList* list = ListForTab(runTab))
            list->AppendLines(run);
        run.clear();
    };
    for (PendingOutput& op : ops) {
        if (op.clear || op.nTab != runTab) {
            flushRun();
            runTab = op.nTab;
        }
        if (op.clear) {
            if (COutputList* list = ListForTab(op.nTab))
                list->Clear();
            runTab = 0;
        } else {
            run << std::move(op.text);
        }
    }
    flushRun();
}
