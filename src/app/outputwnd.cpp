#include "app/outputwnd.h"

#include "platform/ui/fontfollow.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

// The lines of one list.
class COutputList::LineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        if (role == Qt::DisplayRole)
            return m_lines.at(index.row());
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    const QStringList& All() const { return m_lines; }
    void Append(const QStringList& lines)
    {
        const int first = int(m_lines.size());
        beginInsertRows({}, first, first + int(lines.size()) - 1);
        m_lines += lines;
        endInsertRows();
    }
    void Clear()
    {
        beginResetModel();
        m_lines.clear();
        endResetModel();
    }

private:
    QStringList m_lines;
};

// Every row is one text line high and as wide as the widest line, so that a long line can be
// scrolled to (the rows all have one size: the list lays out many lines fast).
class COutputList::LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int own = option.fontMetrics.horizontalAdvance(index.data().toString());
        size.setWidth(size.width() - own + m_widest);
        return size;
    }

    int m_widest = 0;  // the widest line's advance in the list's font
};

COutputList::COutputList(COutputWnd* owner, QWidget* parent) : QListView(parent), m_owner(owner)
{
    m_pLines = new LineModel(this);
    m_pDelegate = new LineDelegate(this);
    setModel(m_pLines);
    setItemDelegate(m_pDelegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetRegularFont();
    // At the end while at the end: a scroll up by the engineer stops that until the next line.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_bFollowEnd = value >= verticalScrollBar()->maximum(); });
}

void COutputList::SetRegularFont() { setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

void COutputList::AppendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QStringList rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        // One row per line: a line's own breaks are shown as spaces.
        QString text = line;
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        rows << text;
    }
    UpdateWidestLine(rows, false);
    m_pLines->Append(rows);
    m_bFollowEnd = true;
    // Once for all the lines added before the list is laid out again.
    if (!m_bScrollPending) {
        m_bScrollPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bScrollPending = false;
                scrollToBottom();
            },
            Qt::QueuedConnection);
    }
}

void COutputList::UpdateWidestLine(const QStringList& lines, bool restart)
{
    const QFontMetrics fm = fontMetrics();
    int widest = restart ? 0 : m_pDelegate->m_widest;
    for (const QString& line : lines)
        widest = qMax(widest, fm.horizontalAdvance(line));
    m_pDelegate->m_widest = widest;
}

QStringList COutputList::Lines() const { return m_pLines->All(); }

int COutputList::LineCount() const { return m_pLines->rowCount(); }

void COutputList::Clear()
{
    m_pLines->Clear();
    m_pDelegate->m_widest = 0;
    m_bFollowEnd = true;
}

QStringList COutputList::SelectedLines() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList out;
    const QStringList& all = m_pLines->All();
    for (int row : rows)
        out << all.at(row);
    return out;
}

int COutputList::LineHeight() const
{
    // As the delegate measures a row: one line of text in the list's font.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = QStringLiteral("0");
    option.features |= QStyleOptionViewItem::HasDisplay;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

void COutputList::OnEditCopy()
{
    const QStringList lines = SelectedLines();
    if (lines.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void COutputList::OnEditClear()
{
    // Lines queued before the request go with the others.
    if (m_owner)
        m_owner->FlushPending();
    Clear();
}

QMenu* COutputList::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    connect(copy, &QAction::triggered, this, &COutputList::OnEditCopy);
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("清空窗口内容"));
    clear->setData(ID_CLEAR_OUTPUT_WINDOW);
    connect(clear, &QAction::triggered, this, [this] {
        if (m_owner)
            m_owner->OnClearWindow();
    });
    return menu;
}

void COutputList::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus();
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void COutputList::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        OnEditCopy();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void COutputList::resizeEvent(QResizeEvent* event)
{
    const bool follow = m_bFollowEnd;
    QListView::resizeEvent(event);
    // A tab behind shows its last line when it comes to the front, as it did when it was added.
    if (follow)
        scrollToBottom();
}

void COutputList::changeEvent(QEvent* event)
{
    // The widths of the lines change with the font; the rows are laid out again afterwards.
    if (event->type() == QEvent::FontChange && m_pLines)
        UpdateWidestLine(m_pLines->All(), true);
    QListView::changeEvent(event);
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
    // A change of the system font or settings gives the lists the regular font again.
    ui::FollowFontChanges(this, [this] { UpdateFonts(); });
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
    if (COutputList* list = ListForTab(m_wndTabs->currentIndex() + 1))
        list->OnEditClear();
}

void COutputWnd::UpdateFonts()
{
    for (COutputList* list : {m_wndOutputComm, m_wndOutputParam, m_wndOutputScope})
        list->SetRegularFont();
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
