#include "app/outputwnd.h"

#include "platform/ui/fontfollow.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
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
// scrolled to (the rows all have one size: the list lays out many lines fast). A row's text is
// laid out once, when it is added, and kept for the row's later paints: a list that follows its
// end is repainted whole for each flush. The rows look as the style draws a text-only item.
class COutputList::LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The rows differ only in their text: the size of a one-character row, measured once per
        // font and style, with the widest line's advance in place of that character's.
        const QStyle* style = StyleOf(option);
        if (!m_base.isValid() || option.font != m_baseFont || style != m_baseStyle) {
            QStyleOptionViewItem one = option;
            initStyleOption(&one, index);
            one.text = QStringLiteral("0");
            m_base = style->sizeFromContents(QStyle::CT_ItemViewItem, &one, QSize(), option.widget);
            m_base.setWidth(m_base.width() - one.fontMetrics.horizontalAdvance(one.text));
            m_baseFont = option.font;
            m_baseStyle = style;
        }
        return QSize(m_base.width() + m_widest, m_base.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row with the focus frame, which the style draws over the text, as the style draws it.
        if (option.state & QStyle::State_HasFocus) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        const QStyle* style = StyleOf(opt);
        // Background, selection and focus as the style draws them, then the text.
        const QString text = opt.text;
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty())
            return;
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QPalette::ColorRole role = opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
        const QStaticText& laidOut = TextOfRow(index.row(), text, opt.font);
        const int height = qRound(QFontMetricsF(opt.font).height());
        const QRect lineRect = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                                   QSize(textRect.width(), height), textRect);
        painter->save();
        painter->setPen(opt.palette.color(group, role));
        painter->setFont(opt.font);
        painter->setClipRect(textRect, Qt::IntersectClip);
        painter->drawStaticText(lineRect.topLeft(), laidOut);
        painter->restore();
    }

    // The texts laid out so far are of no use any more (the list emptied, the font changed).
    void ForgetTexts() { m_texts.clear(); }
    // Lays out the text of a new row, to be drawn as it is, and gives its width.
    int LayOut(int row, const QString& text, const QFont& font)
    {
        const QStaticText& laidOut = TextOfRow(row, text, font, true);
        return static_cast<int>(std::ceil(laidOut.size().width()));
    }

    int m_widest = 0;  // the widest line's advance in the list's font

private:
    static const QStyle* StyleOf(const QStyleOptionViewItem& option)
    {
        return option.widget ? option.widget->style() : QApplication::style();
    }

    // prepare: laid out now rather than when first drawn.
    const QStaticText& TextOfRow(int row, const QString& text, const QFont& font, bool prepare = false) const
    {
        if (font != m_textFont) {
            m_texts.clear();
            m_textFont = font;
        }
        QStaticText* laidOut = m_texts.object(row);
        if (!laidOut || laidOut->text() != text) {
            laidOut = new QStaticText(text);
            laidOut->setTextFormat(Qt::PlainText);
            if (prepare)
                laidOut->prepare(QTransform(), font);
            m_texts.insert(row, laidOut);
        }
        return *laidOut;
    }

    mutable QSize m_base;
    mutable QFont m_baseFont;
    mutable const QStyle* m_baseStyle = nullptr;
    // The texts of the rows added or painted last, laid out.
    mutable QCache<int, QStaticText> m_texts{2048};
    mutable QFont m_textFont;
};

namespace {

// A scroll bar that is repainted only when what it draws changes. A list that follows its end
// changes the range and then the value with every flush, while a long list's handle stays at the
// bottom, as large as it can be at the least: the bar is looked at once both have changed.
class CLineScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        // A bar that shows itself on a change (a transient one) is told of every change.
        if ((change != SliderRangeChange && change != SliderValueChange) ||
            style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
            QScrollBar::sliderChange(change);
            return;
        }
        if (m_checkPending)
            return;
        m_checkPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkPending = false;
                if (!m_painted || !(*m_painted == Drawn()))
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_painted = Drawn();
        QScrollBar::paintEvent(event);
    }

private:
    // What the range and value change in the bar's picture: the handle, and the arrows that are
    // drawn disabled at either end.
    struct Look {
        QRect handle;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };
    Look Drawn() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Look> m_painted;
    bool m_checkPending = false;
};

} // namespace

COutputList::COutputList(COutputWnd* owner, QWidget* parent) : QListView(parent), m_owner(owner)
{
    // The view's own handling of the bar's actions and values goes to the new bar too.
    auto* bar = new CLineScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(bar);
    connect(bar, &QScrollBar::actionTriggered, this, &COutputList::verticalScrollbarAction, Qt::UniqueConnection);
    connect(bar, &QScrollBar::valueChanged, this, &COutputList::verticalScrollbarValueChanged, Qt::UniqueConnection);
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
    // Each new line is laid out once, for its width and for drawing it.
    int widest = m_pDelegate->m_widest;
    const int first = m_pLines->rowCount();
    for (int i = 0; i < rows.size(); ++i)
        widest = qMax(widest, m_pDelegate->LayOut(first + i, rows[i], font()));
    m_pDelegate->m_widest = widest;
    m_pLines->Append(rows);
    m_bFollowEnd = true;
    m_bAppending = true;
    scrollToBottom();
    m_bAppending = false;
}

void COutputList::scrollContentsBy(int dx, int dy)
{
    // The lines' layout repaints the whole list: moving its old picture first would be lost work.
    if (m_bAppending) {
        viewport()->update();
        return;
    }
    QListView::scrollContentsBy(dx, dy);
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
    m_pDelegate->ForgetTexts();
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
        m_owner->FlushNow();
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

COutputWnd::~COutputWnd()
{
    ResetOutputSink(this);
    if (m_flushTimer.isActive()) {
        m_flushTimer.stop();
        HandOverHeldLines();
    }
}

void COutputWnd::HandOverHeldLines()
{
    if (IOutputSink* sink = CurrentOutputSink())
        sink->FlushPending();
    else
        TakePendingOutput();  // dropped, as with no window at all
}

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
    if (m_sinceFlush.isValid() && m_sinceFlush.elapsed() < kFlushIntervalMs) {
        if (!m_flushTimer.isActive())
            m_flushTimer.start(static_cast<int>(kFlushIntervalMs - m_sinceFlush.elapsed()), this);
        return;
    }
    FlushNow();
}

void COutputWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_flushTimer.timerId()) {
        QDockWidget::timerEvent(event);
        return;
    }
    m_flushTimer.stop();
    if (CurrentOutputSink() == this)
        FlushNow();
    else
        HandOverHeldLines();
}

void COutputWnd::FlushNow()
{
    m_flushTimer.stop();
    m_sinceFlush.start();
    std::vector<PendingOutput> ops = TakePendingOutput();
    // Group consecutive lines of one tab so that each list is laid out and scrolled once per flush.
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
