#include "app/outputwnd.h"

#include "platform/ui/fontfollow.h"
#include "platform/ui/screenfit.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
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
        // A tab taken out is the tab in front of its own window.
        if (m_owner && !m_owner->TabWindow(m_owner->TabOf(this)))
            m_owner->OnClearWindow();
        else
            OnEditClear();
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

// ---- Tabs taken out ------------------------------------------------------------------------------

namespace {

// The captions of tabs 1..3.
QString TabCaption(int nTab)
{
    switch (nTab) {
    case 1: return QStringLiteral("通讯状态");
    case 2: return QStringLiteral("参数编辑器");
    case 3: return QStringLiteral("示波器");
    default: return {};
    }
}

// Where the cursor holds a window dragged out of the bar, from the window's top left.
const QPoint kDragGrip(40, 12);

// The output window's tabs, on the bar that lets a tab be dragged out.
class COutputTabs : public QTabWidget {
public:
    COutputTabs(COutputTabBar* bar, QWidget* parent) : QTabWidget(parent) { setTabBar(bar); }
};

} // namespace

COutputTabBar::COutputTabBar(bool anywhere, QWidget* parent) : QTabBar(parent), m_bAnywhere(anywhere)
{
    setDocumentMode(true);
    setDrawBase(false);
}

void COutputTabBar::mousePressEvent(QMouseEvent* event)
{
    m_bDragging = false;
    m_nPressedTab = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
    m_pressedAt = event->position().toPoint();
    QTabBar::mousePressEvent(event);
}

void COutputTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    if (m_bDragging) {
        emit tabDragMoved(global);
        return;
    }
    if (m_nPressedTab >= 0 && (event->buttons() & Qt::LeftButton)) {
        const int distance = QApplication::startDragDistance();
        // Along the bar a tab stays; up or down out of it, it goes.
        const bool away = m_bAnywhere ? (at - m_pressedAt).manhattanLength() > distance
                                      : at.y() < -distance || at.y() > height() + distance;
        if (away) {
            // The bar lets go of its press: the tab may leave it now.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressedAt), mapToGlobal(QPointF(m_pressedAt)),
                                Qt::LeftButton, Qt::NoButton, event->modifiers());
            QTabBar::mouseReleaseEvent(&release);
            m_bDragging = true;
            emit tabDragStarted(m_nPressedTab, global);
            return;
        }
    }
    QTabBar::mouseMoveEvent(event);
}

void COutputTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_nPressedTab = -1;
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        emit tabDragEnded(event->globalPosition().toPoint());
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

COutputTabWindow::COutputTabWindow(COutputWnd* owner, int nTab, COutputList* list, const QString& caption)
    : QWidget(owner, Qt::Tool), m_owner(owner), m_nTab(nTab)
{
    setObjectName(QStringLiteral("OutputTabWindow%1").arg(nTab));
    setWindowTitle(caption);
    setWindowIcon(owner->windowIcon());
    m_pTabBar = new COutputTabBar(true, this);
    m_pTabBar->setShape(QTabBar::RoundedSouth);
    m_pTabBar->setExpanding(false);
    m_pTabBar->addTab(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list, 1);
    layout->addWidget(m_pTabBar, 0, Qt::AlignLeft);
    list->show();
    // Dragging the tab moves the window; dropped on the output window's tabs, it goes back there.
    connect(m_pTabBar, &COutputTabBar::tabDragStarted, this,
            [this](int, const QPoint& global) { m_grabbedAt = global - frameGeometry().topLeft(); });
    connect(m_pTabBar, &COutputTabBar::tabDragMoved, this,
            [this](const QPoint& global) { move(global - m_grabbedAt); });
    connect(m_pTabBar, &COutputTabBar::tabDragEnded, this, [this](const QPoint& global) {
        if (m_owner->IsOverTabs(global))
            m_owner->AttachTab(m_nTab);
        else
            m_owner->KeepOnScreen(this);
    });
}

void COutputTabWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_owner->AttachTab(m_nTab);
}

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(QStringLiteral("输出窗口"), parent)
{
    setObjectName(QStringLiteral("OutputWnd"));
    m_pTabBar = new COutputTabBar(false);
    m_wndTabs = new COutputTabs(m_pTabBar, this);
    m_wndTabs->setTabPosition(QTabWidget::South);
    m_wndTabs->setDocumentMode(true);
    m_wndOutputComm = new COutputList(this, m_wndTabs);
    m_wndOutputParam = new COutputList(this, m_wndTabs);
    m_wndOutputScope = new COutputList(this, m_wndTabs);
    for (int nTab = 1; nTab <= 3; ++nTab)
        m_wndTabs->addTab(ListForTab(nTab), TabCaption(nTab));
    setWidget(m_wndTabs);
    // A tab dragged out of the bar becomes a window that follows the cursor; let go over the
    // tabs, it is back in its place.
    connect(m_pTabBar, &COutputTabBar::tabDragStarted, this,
            [this](int index, const QPoint& global) { m_pDragged = DetachTab(index, global - kDragGrip); });
    connect(m_pTabBar, &COutputTabBar::tabDragMoved, this, [this](const QPoint& global) {
        if (m_pDragged)
            m_pDragged->move(global - kDragGrip);
    });
    connect(m_pTabBar, &COutputTabBar::tabDragEnded, this, [this](const QPoint& global) {
        QPointer<COutputTabWindow> dragged = m_pDragged;
        m_pDragged = nullptr;
        if (dragged && IsOverTabs(global))
            AttachTab(dragged->Tab());
        else if (dragged)
            KeepOnScreen(dragged);
    });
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

int COutputWnd::TabOf(const QWidget* list) const
{
    for (int nTab = 1; nTab <= 3; ++nTab)
        if (list && ListForTab(nTab) == list)
            return nTab;
    return 0;
}

void COutputWnd::SetActiveTab(int index)
{
    COutputList* list = ListForTab(index + 1);
    if (!list)
        return;
    if (COutputTabWindow* window = TabWindow(index + 1))
        window->raise();
    else
        m_wndTabs->setCurrentWidget(list);
}

void COutputWnd::OnClearWindow()
{
    if (auto* list = qobject_cast<COutputList*>(m_wndTabs->currentWidget()))
        list->OnEditClear();
}

COutputTabWindow* COutputWnd::DetachTab(int index, const QPoint& globalPos)
{
    auto* list = qobject_cast<COutputList*>(m_wndTabs->widget(index));
    const int nTab = TabOf(list);
    if (!nTab)
        return nullptr;
    const QSize size = m_wndTabs->size();
    m_wndTabs->removeTab(index);
    auto* window = new COutputTabWindow(this, nTab, list, TabCaption(nTab));
    m_tabWindows[nTab - 1] = window;
    // As large as the tabs were, at the place asked for, on the screen.
    window->resize(size.expandedTo(QSize(200, 100)));
    window->move(globalPos);
    window->show();
    KeepOnScreen(window);
    return window;
}

void COutputWnd::KeepOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    ui::FitWindowIntoArea(window, screen->availableGeometry());
}

void COutputWnd::AttachTab(int nTab)
{
    COutputTabWindow* window = TabWindow(nTab);
    if (!window)
        return;
    m_tabWindows[nTab - 1] = nullptr;
    // Its place: after the tabs of lower numbers that are in.
    int at = 0;
    for (int i = 0; i < m_wndTabs->count(); ++i)
        if (TabOf(m_wndTabs->widget(i)) < nTab)
            ++at;
    COutputList* list = ListForTab(nTab);
    m_wndTabs->insertTab(at, list, TabCaption(nTab));
    m_wndTabs->setCurrentIndex(at);
    // The window may be handling its own event now (the drop, the close).
    window->hide();
    window->deleteLater();
}

COutputTabWindow* COutputWnd::TabWindow(int nTab) const
{
    return nTab >= 1 && nTab <= 3 ? m_tabWindows[nTab - 1].data() : nullptr;
}

bool COutputWnd::IsOverTabs(const QPoint& globalPos) const
{
    return m_wndTabs->isVisible() && m_wndTabs->rect().contains(m_wndTabs->mapFromGlobal(globalPos));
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
