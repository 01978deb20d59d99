/*
 * Builds a tabbed command ribbon from an XML description and reports user actions as signals.
 * LoadFromXml reads the file with a size cap, LoadFromXmlData parses it into a RibbonDesc, and
 * Build checks every image strip and key tip before it calls Clear and creates anything. Each
 * category becomes a sideways-scrolling page of panels, where large buttons and separators stand
 * alone and the other element kinds stack in columns of three. CRibbonBar owns the elements
 * through m_elements, and Category keeps raw pointers to them that stay valid only until the next
 * Clear. Clicks, combo choices and Alt key tips all go through OnClicked, OnComboActivated or
 * Activate, which check the element's m_enabled flag; SetEnabled keeps that flag, the widget and
 * the shortcut in step.
 */
#include "platform/ui/ribbon.h"

#include "platform/ui/imagestrip.h"
#include "platform/ui/ribbonxml.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTabBar>
#include <QVBoxLayout>

using ribbon_detail::ElementDesc;
using ribbon_detail::RibbonDesc;
using Kind = CRibbonElement::Kind;

namespace {

// Pixel size of large button icons and of each tile cut from a category's large image strip in
// Build.
constexpr int kLargeIcon = 32;
// Pixel size of small button icons and of each tile cut from a category's small image strip.
constexpr int kSmallIcon = 16;
constexpr int kSmallRows = 3; // small elements stack in columns of this many

struct Metrics {
    int row;     // height of a small element
    int content; // height of a panel's element area
    int caption; // height of a panel's caption band
};

// Sizes come from the font so the ribbon grows with it. Example: a font with height 13 and line
// spacing 15 gives row = max(22, 21) = 22, content = max(66, 4+32+3+30+4 = 73) = 73, and caption =
// 17.
Metrics MetricsOf(const QFontMetrics& fm)
{
    Metrics m{};
    m.row = qMax(22, fm.height() + 8);
    // The element area must hold either three stacked small rows or a large button: 4 px above the
    // icon, the icon, a 3 px gap, two text lines and 4 px below.
    m.content = qMax(kSmallRows * m.row, 4 + kLargeIcon + 3 + 2 * fm.lineSpacing() + 4);
    m.caption = fm.height() + 4;
    return m;
}

// Doubles each '&' so Qt shows it as text and not as a mnemonic marker; "Find & Replace" becomes
// "Find && Replace". Used for tab and check box labels, which interpret mnemonics.
QString EscapeMnemonic(QString s)
{
    return s.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and 0.5 between black and white gives
// mid grey. The result is always opaque, because alpha is not blended.
QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// A large button shows its text on one or two lines; a long text is split at the run of
// blanks that gives the narrowest button. The element's text itself is never changed.
QStringList SplitLargeText(const QString& text, const QFontMetrics& fm)
{
    const int single = fm.horizontalAdvance(text);
    // Text no wider than two large icons (64 px) always stays on one line.
    if (single <= 2 * kLargeIcon)
        return {text};
    QStringList best{text};
    int bestWidth = single;
    // Each run of blanks is a split candidate, and the run itself is dropped. For "Insert New
    // Table" the candidates are "Insert" / "New Table" and "Insert New" / "Table"; the one whose
    // wider line is narrowest wins.
    for (int i = 0; i < text.size();) {
        if (!text[i].isSpace()) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && text[j].isSpace())
            ++j;
        const QString first = text.left(i);
        const QString second = text.mid(j);
        // Leading or trailing blanks would leave one half empty, so such splits are skipped.
        if (!first.isEmpty() && !second.isEmpty()) {
            const int w = qMax(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
            // A split replaces the current best only if it is strictly narrower, so the single
            // line is kept when no split helps.
            if (w < bestWidth) {
                bestWidth = w;
                best = {first, second};
            }
        }
        i = j;
    }
    return best;
}

// Draws nothing for an idle button. Fill alpha goes from strong to weak: pressed 120, checked and
// hovered 100, checked 75, hovered 40. The edge is always 160.
void PaintHot(QPainter& p, const QRect& r, const QPalette& pal, bool hover, bool down, bool checked)
{
    if (!hover && !down && !checked)
        return;
    QColor fill = pal.color(QPalette::Highlight);
    QColor edge = fill;
    fill.setAlpha(down ? 120 : checked ? (hover ? 100 : 75) : 40);
    edge.setAlpha(160);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(edge);
    p.setBrush(fill);
    // The half-pixel inset puts the antialiased 1 px outline on pixel centres inside r.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.restore();
}

// Large, small and link buttons. A click never changes the check state: the owner sets it.
class CRibbonButton : public QAbstractButton {
public:
    enum class Style { Large, Small, Link };

    // WA_Hover makes the button repaint on mouse enter and leave, which the hover fill and link
    // underline need. NoFocus keeps keyboard focus where it was. With a fixed size policy, layouts
    // use sizeHint as it is.
    CRibbonButton(Style style, QWidget* parent) : QAbstractButton(parent), m_style(style)
    {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (style == Style::Link)
            setCursor(Qt::PointingHandCursor);
    }

    // A large button is as tall as the whole element area, so it fills its panel's height. A small
    // button is 3 px margin, then the icon plus a 4 px gap if it has one, then the text, then 6
    // px; an icon and 50 px of text give 79 px.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const Metrics m = MetricsOf(fm);
        switch (m_style) {
        case Style::Large: {
            int w = kLargeIcon;
            for (const QString& line : SplitLargeText(text(), fm))
                w = qMax(w, fm.horizontalAdvance(line));
            // Width is the wider of the icon and the widest text line, plus 12 px of padding.
            return {w + 12, m.content};
        }
        case Style::Small:
            return {3 + (icon().isNull() ? 0 : kSmallIcon + 4) + fm.horizontalAdvance(text()) + 6, m.row};
        case Style::Link:
            return {fm.horizontalAdvance(text()) + 8, m.row};
        }
        return {};
    }
    // The minimum equals the hint, so a layout never squeezes the text or icon.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QAbstractButton calls this on each click of a checkable button to toggle it. Leaving it
    // empty keeps isChecked unchanged until SetChecked is called.
    void nextCheckState() override {}

    // Links get no hot background; they are underlined while hovered instead. Disabled buttons
    // take the disabled palette colour and icon mode.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool on = isEnabled();
        const QPalette& pal = palette();
        const QColor ink = pal.color(on ? QPalette::Normal : QPalette::Disabled, QPalette::ButtonText);
        const QIcon::Mode mode = on ? QIcon::Normal : QIcon::Disabled;
        const QFontMetrics fm(font());
        if (m_style != Style::Link)
            PaintHot(p, rect(), pal, on && underMouse(), isDown(), isChecked());
        p.setPen(ink);
        switch (m_style) {
        case Style::Large: {
            // The icon is centred horizontally 4 px from the top, and the text lines start 3 px
            // below it, matching the layout counted in MetricsOf.
            icon().paint(&p, QRect((width() - kLargeIcon) / 2, 4, kLargeIcon, kLargeIcon), Qt::AlignCenter, mode);
            int y = 4 + kLargeIcon + 3;
            for (const QString& line : SplitLargeText(text(), fm)) {
                p.drawText(QRect(2, y, width() - 4, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
                y += fm.lineSpacing();
            }
            break;
        }
        case Style::Small: {
            int x = 3;
            if (!icon().isNull()) {
                icon().paint(&p, QRect(x, (height() - kSmallIcon) / 2, kSmallIcon, kSmallIcon), Qt::AlignCenter, mode);
                x += kSmallIcon + 4;
            }
            p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
            break;
        }
        case Style::Link: {
            QFont f = font();
            f.setUnderline(on && underMouse());
            p.setFont(f);
            p.setPen(on ? pal.color(QPalette::Link) : ink);
            p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
            break;
        }
        }
    }

private:
    Style m_style;
};

// A panel: its elements above, its caption in a band at the bottom.
class CRibbonPanel : public QWidget {
public:
    // The bottom margin keeps the caption band free of elements. Example with the numbers above:
    // fixed height 3 + 73 + 17 + 2 = 95.
    CRibbonPanel(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
    {
        const QFontMetrics fm(font());
        const Metrics m = MetricsOf(fm);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(4, 3, 4, m.caption + 2);
        outer->setSpacing(0);
        m_content = new QHBoxLayout;
        m_content->setContentsMargins(0, 0, 0, 0);
        m_content->setSpacing(2);
        outer->addLayout(m_content);
        // The caption sets the least width; the elements may make the panel wider.
        outer->addSpacerItem(new QSpacerItem(fm.horizontalAdvance(caption) + 6, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedHeight(3 + m.content + m.caption + 2);
    }

    QHBoxLayout* Content() const { return m_content; }

protected:
    // Fills the rounded outline lighter than the window, shades the caption band, strokes the
    // outline, then centres the caption in the band.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QFontMetrics fm(font());
        const Metrics m = MetricsOf(fm);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(frame, 3, 3);
        p.fillPath(outline, Mix(pal.color(QPalette::Window), pal.color(QPalette::Base), 0.55));
        p.save();
        // Clipping to the outline keeps the band's square corners inside the rounded bottom
        // corners.
        p.setClipPath(outline);
        const QRectF band(frame.left(), frame.bottom() - m.caption, frame.width(), m.caption + 1);
        p.fillRect(band, Mix(pal.color(QPalette::Window), pal.color(QPalette::Mid), 0.25));
        p.restore();
        p.setPen(Mix(pal.color(QPalette::Window), pal.color(QPalette::Dark), 0.45));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        p.setPen(pal.color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText));
        p.drawText(band.toRect().adjusted(2, 0, -2, 0), Qt::AlignCenter, m_caption);
    }

private:
    QString m_caption;
    QHBoxLayout* m_content = nullptr;
};

// One category's panels in a row. When the window is too narrow, arrows at the edges
// scroll the row sideways.
class CRibbonCategoryPage : public QScrollArea {
public:
    // Scroll bars are off and the edge arrows replace them. widgetResizable lets the row widen to
    // the page, where its trailing stretch pushes panels to the left. No auto-fill, so the bar's
    // own painted background shows through.
    explicit CRibbonCategoryPage(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_left = MakeArrow(Qt::LeftArrow, -1);
        m_right = MakeArrow(Qt::RightArrow, 1);
        QScrollBar* bar = horizontalScrollBar();
        // The arrows are placed again whenever the scroll range or position changes, so each shows
        // only while there is more to scroll toward.
        connect(bar, &QScrollBar::rangeChanged, this, [this] { PlaceArrows(); });
        connect(bar, &QScrollBar::valueChanged, this, [this] { PlaceArrows(); });
    }

    // The page height is pinned to the row's size hint once, so the row must be filled with panels
    // before this is called.
    void SetRow(QWidget* row)
    {
        setWidget(row);
        setFixedHeight(row->sizeHint().height());
        PlaceArrows();
    }

protected:
    // A resize moves the right arrow and can change the scroll range, so the arrows are placed
    // again.
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        PlaceArrows();
    }

private:
    // Auto-repeat scrolls for as long as the arrow is held. Each step is a third of the viewport
    // but at least 40 px: 300 px scrolls by 100, 90 px by 40. QScrollBar clamps the new value to
    // its range.
    QToolButton* MakeArrow(Qt::ArrowType type, int direction)
    {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(type);
        arrow->setAutoRaise(false);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
        arrow->hide();
        connect(arrow, &QToolButton::clicked, this, [this, direction] {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + direction * qMax(40, viewport()->width() / 3));
        });
        return arrow;
    }

    // The 14 px arrows lie over the page edges. The left one shows only when scrolled away from
    // the start, the right one only when more lies to the right. Raising keeps them above the
    // scrolled contents.
    void PlaceArrows()
    {
        const QScrollBar* bar = horizontalScrollBar();
        const int w = 14;
        m_left->setGeometry(0, 0, w, height());
        m_right->setGeometry(width() - w, 0, w, height());
        m_left->setVisible(bar->value() > bar->minimum());
        m_right->setVisible(bar->value() < bar->maximum());
        m_left->raise();
        m_right->raise();
    }

    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
};

// A sunken vertical line of fixed 6 px width that separates panel elements.
QFrame* MakeSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(6);
    return line;
}

} // namespace

// Only large and small buttons and check boxes have a check state; links, combos and separators
// report false. The cast relies on MakeElementWidget making a QAbstractButton for these kinds.
bool CRibbonElement::IsChecked() const
{
    switch (m_kind) {
    case Kind::LargeButton:
    case Kind::SmallButton:
    case Kind::CheckBox:
        return static_cast<QAbstractButton*>(m_widget)->isChecked();
    default:
        return false;
    }
}

// The menu is a child of the button and pops up from ShowMenu on click.
CRibbonApplicationButton::CRibbonApplicationButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(24, 24));
    m_menu = new QMenu(this);
    connect(this, &QToolButton::clicked, this, &CRibbonApplicationButton::ShowMenu);
}

void CRibbonApplicationButton::ShowMenu()
{
    // Opens below the button at its bottom-left corner, mapped to screen coordinates.
    m_menu->popup(mapToGlobal(rect().bottomLeft()));
}

// The paths are kept even while no recent label is set, so a list set before loading appears once
// Build sets the label.
void CRibbonApplicationButton::SetRecentDocuments(const QStringList& paths)
{
    m_recentPaths = paths;
    FillRecentDocuments();
}

QAction* CRibbonApplicationButton::RecentDocumentAction(int nIndex) const
{
    // Null for an index outside the shown entries; with no recent label there are none.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_recentActions.size()))
        return nullptr;
    return m_recentActions[static_cast<size_t>(nIndex)];
}

// Deletes the earlier recent entries first so repeated calls never duplicate them; the header and
// separator added by Build stay.
void CRibbonApplicationButton::FillRecentDocuments()
{
    for (QAction* action : m_recentActions) {
        m_menu->removeAction(action);
        delete action;
    }
    m_recentActions.clear();
    if (m_recentLabel.isEmpty())
        return;
    m_menu->setToolTipsVisible(true);
    for (int i = 0; i < m_recentPaths.size(); ++i) {
        const QString path = m_recentPaths.at(i);
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Entries read "&1 name", so the number is the keyboard mnemonic. Example: index 0 and
        // "a&b.txt" give "&1 a&&b.txt".
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), m_menu);
        action->setToolTip(path);
        action->setStatusTip(path);
        // Index and path are captured by value, so the signal reports the entry as it was when the
        // menu was filled.
        connect(action, &QAction::triggered, this, [this, i, path] { emit recentDocumentChosen(i, path); });
        m_menu->addAction(action);
        m_recentActions.push_back(action);
    }
}

// Top row: the application button (hidden until a description has one), the tabs, and a stretch.
// Below it, one stacked page per category.
CRibbonBar::CRibbonBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    top->setSpacing(4);
    m_appButton = new CRibbonApplicationButton(this);
    m_appButton->hide();
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    top->addWidget(m_appButton);
    top->addWidget(m_tabs);
    top->addStretch(1);
    layout->addLayout(top);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Guards against index -1, sent when the tab bar empties, and against a tab with no page.
        if (index < 0 || index >= m_pages->count())
            return;
        m_pages->setCurrentIndex(index);
        emit activeCategoryChanged(index);
    });
}

CRibbonBar::~CRibbonBar() = default;

// The file's reported size is checked first. Then at most kMaxSize + 1 bytes are read, so a file
// that grew after the check is still refused. Relative image names resolve against the file's
// folder, and data errors get the path as a prefix.
bool CRibbonBar::LoadFromXml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open the ribbon description %1: %2").arg(path, file.errorString());
        return false;
    }
    // A ribbon description is a few kilobytes; anything this large is not one.
    constexpr qint64 kMaxSize = 4 * 1024 * 1024;
    if (file.size() > kMaxSize) {
        m_error = QStringLiteral("%1 is too large for a ribbon description (%2 bytes)").arg(path).arg(file.size());
        return false;
    }
    const QByteArray xml = file.read(kMaxSize + 1);
    if (xml.size() > kMaxSize) {
        m_error = QStringLiteral("%1 is too large for a ribbon description").arg(path);
        return false;
    }
    if (!LoadFromXmlData(xml, QFileInfo(path).path())) {
        m_error = QStringLiteral("%1: %2").arg(path, m_error);
        return false;
    }
    return true;
}

// Whitespace-only input is refused before parsing. A non-empty text from ParseRibbonXml means
// failure, Build sets m_error itself, and success clears m_error.
bool CRibbonBar::LoadFromXmlData(const QByteArray& xml, const QString& baseDir)
{
    if (xml.trimmed().isEmpty()) {
        m_error = QStringLiteral("the ribbon description is empty");
        return false;
    }
    RibbonDesc desc;
    const QString error = ribbon_detail::ParseRibbonXml(xml, desc);
    if (!error.isEmpty()) {
        m_error = error;
        return false;
    }
    if (!Build(desc, baseDir))
        return false;
    m_error.clear();
    return true;
}

// Tab signals are blocked, so emptying the tabs emits no activeCategoryChanged. Deleting the pages
// deletes the panels and element widgets. Shortcuts are children of the bar, so they are deleted
// one by one. Releasing m_elements makes every element pointer handed out earlier invalid.
void CRibbonBar::Clear()
{
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        m_pages->removeWidget(page);
        delete page;
    }
    for (auto& e : m_elements)
        delete e->m_shortcut;
    m_elements.clear();
    m_categories.clear();
    m_appButton->hide();
    m_appButton->m_menu->clear();
    m_appButton->m_recentActions.clear();  // deleted with the menu's entries
    m_appButton->m_id = 0;
    // The recent paths are kept, so a later Build shows them again.
    m_appButton->m_recentLabel.clear();
}

// Empty names, absolute names, or an empty base folder are kept as they are. Otherwise the name is
// joined to the folder: "/res" and "large.png" give "/res/large.png".
bool CRibbonBar::Build(const RibbonDesc& desc, const QString& baseDir)
{
    const auto resolve = [&baseDir](const QString& file) {
        if (file.isEmpty() || baseDir.isEmpty() || !QFileInfo(file).isRelative())
            return file;
        return baseDir + QLatin1Char('/') + file;
    };

    // Everything that can fail comes first, so that a bad description leaves the ribbon as it was.
    QIcon appImage;
    if (desc.app.present) {
        std::vector<QIcon> tiles;
        if (!ui::LoadImageStrip(resolve(desc.app.image), kLargeIcon, tiles, m_error))
            return false;
        if (tiles.empty()) {
            m_error = QStringLiteral("the application button image %1 is empty").arg(desc.app.image);
            return false;
        }
        appImage = tiles.front();
    }
    // Strips are loaded per category into local vectors first; nothing is shown until every check
    // below passes.
    std::vector<std::vector<QIcon>> large(desc.categories.size()), small(desc.categories.size());
    for (size_t c = 0; c < desc.categories.size(); ++c) {
        const auto& cat = desc.categories[c];
        if (!cat.largeImages.isEmpty() && !ui::LoadImageStrip(resolve(cat.largeImages), kLargeIcon, large[c], m_error))
            return false;
        if (!cat.smallImages.isEmpty() && !ui::LoadImageStrip(resolve(cat.smallImages), kSmallIcon, small[c], m_error))
            return false;
        for (const auto& panel : cat.panels) {
            for (const ElementDesc& e : panel.elements) {
                if (!e.keyTip.isEmpty()) {
                    const QKeySequence seq = QKeySequence::fromString(QStringLiteral("Alt+") + e.keyTip);
                    // A key tip must be one letter or digit that, prefixed with Alt+, parses into
                    // a single key sequence.
                    if (e.keyTip.size() != 1 || seq.count() != 1 || !e.keyTip[0].isLetterOrNumber()) {
                        m_error = QStringLiteral("line %1: key tip \"%2\" of element %3 is not one letter or digit")
                                      .arg(e.line)
                                      .arg(e.keyTip)
                                      .arg(e.id);
                        return false;
                    }
                }
                // A negative image index means the element has no image.
                if (e.image < 0)
                    continue;
                const bool isSmall = e.kind == Kind::SmallButton;
                // Small buttons take tiles from the small strip; every other kind takes them from
                // the large strip. A strip of 5 tiles accepts indexes 0 to 4, so image 5 is
                // refused.
                const auto& strip = isSmall ? small[c] : large[c];
                if (e.image >= static_cast<int>(strip.size())) {
                    m_error = QStringLiteral("line %1: element %2 uses image %3, but the %4 image strip of category \"%5\" has %6")
                                  .arg(e.line)
                                  .arg(e.id)
                                  .arg(e.image)
                                  .arg(isSmall ? QStringLiteral("small") : QStringLiteral("large"), cat.name)
                                  .arg(strip.size());
                    return false;
                }
            }
        }
    }

    // From here on nothing can fail. Tab signals stay blocked, so building emits no
    // activeCategoryChanged; callers read ActiveCategory instead.
    Clear();
    const QSignalBlocker block(m_tabs);
    if (desc.app.present) {
        m_appButton->m_id = desc.app.id;
        m_appButton->setIcon(appImage);
        m_appButton->setToolTip(desc.app.toolTip);
        m_appButton->m_recentLabel = desc.app.recentLabel;
        // A disabled bold header and a separator come first; FillRecentDocuments appends the
        // entries below them.
        if (!desc.app.recentLabel.isEmpty()) {
            QAction* header = m_appButton->m_menu->addAction(desc.app.recentLabel);
            header->setEnabled(false);
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            m_appButton->m_menu->addSeparator();
        }
        m_appButton->FillRecentDocuments();
        m_appButton->m_menu->setMinimumWidth(desc.app.recentWidth);
        m_appButton->show();
    }

    for (size_t c = 0; c < desc.categories.size(); ++c) {
        const auto& cat = desc.categories[c];
        Category category;
        category.name = cat.name;
        auto* page = new CRibbonCategoryPage(m_pages);
        // The row has no parent until SetRow hands it to the page's scroll area.
        auto* row = new QWidget;
        row->setAutoFillBackground(false);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(3, 3, 3, 3);
        rowLayout->setSpacing(3);
        for (const auto& panelDesc : cat.panels) {
            auto* panel = new CRibbonPanel(panelDesc.name, row);
            rowLayout->addWidget(panel);
            category.panels << panelDesc.name;
            // Raw pointers to elements owned by m_elements, valid until the next Clear.
            std::vector<CRibbonElement*> members;
            QVBoxLayout* column = nullptr;
            // The trailing stretch keeps a short column's elements at the top. Clearing the
            // pointer makes the next stacked element start a new column.
            const auto closeColumn = [&column] {
                if (column)
                    column->addStretch(1);
                column = nullptr;
            };
            // Stacked kinds fill columns of three from top to bottom, and a large button or
            // separator closes the open column. Example: four small buttons and then a large one
            // give a column of 3, a column of 1, then the large button.
            for (const ElementDesc& d : panelDesc.elements) {
                auto element = std::make_unique<CRibbonElement>();
                CRibbonElement& e = *element;
                e.m_id = d.id;
                e.m_kind = d.kind;
                e.m_text = d.text;
                e.m_keyTip = d.keyTip;
                // Without its own tooltip an element shows its text.
                e.m_toolTip = d.toolTip.isEmpty() ? d.text : d.toolTip;
                e.m_description = d.description;
                e.m_url = d.url;
                e.m_panel = panelDesc.name;
                e.m_category = static_cast<int>(c);
                e.m_items = d.items;
                e.m_width = d.width;
                e.m_imageIndex = d.image;
                if (d.image >= 0)
                    e.m_image = (d.kind == Kind::SmallButton ? small[c] : large[c])[d.image];
                QWidget* w = MakeElementWidget(e, d, panel);
                const bool stacked = d.kind != Kind::LargeButton && d.kind != Kind::Separator;
                if (stacked) {
                    if (!column || column->count() >= kSmallRows) {
                        closeColumn();
                        column = new QVBoxLayout;
                        column->setContentsMargins(0, 0, 0, 0);
                        column->setSpacing(0);
                        panel->Content()->addLayout(column);
                    }
                    column->addWidget(w);
                } else {
                    closeColumn();
                    panel->Content()->addWidget(w);
                }
                // For a combo, the container is the holder, so its label greys out too.
                if (!d.enabled) {
                    e.m_enabled = false;
                    e.m_container->setEnabled(false);
                }
                if (!e.m_keyTip.isEmpty()) {
                    // The shortcut belongs to the bar with window context, so Alt+key works
                    // anywhere in the window even while the element's category is not shown. It
                    // captures the id and looks the element up each time.
                    e.m_shortcut = new QShortcut(QKeySequence::fromString(QStringLiteral("Alt+") + e.m_keyTip), this);
                    e.m_shortcut->setContext(Qt::WindowShortcut);
                    e.m_shortcut->setEnabled(e.m_enabled);
                    const int id = e.m_id;
                    connect(e.m_shortcut, &QShortcut::activated, this, [this, id] { Activate(id); });
                }
                members.push_back(&e);
                m_elements.push_back(std::move(element));
            }
            closeColumn();
            category.panelElements.push_back(std::move(members));
        }
        rowLayout->addStretch(1);
        page->SetRow(row);
        category.page = page;
        m_pages->addWidget(page);
        // Escaped, so '&' in a category name shows as text.
        m_tabs->addTab(EscapeMnemonic(cat.name));
        m_categories.push_back(std::move(category));
    }
    m_tabs->setCurrentIndex(0);
    m_pages->setCurrentIndex(0);
    updateGeometry();
    return true;
}

// Creates the widget for one element kind and returns the widget that goes into the layout. Its
// tooltip adds the description on a second line.
QWidget* CRibbonBar::MakeElementWidget(CRibbonElement& e, const ElementDesc& d, QWidget* parent)
{
    const Metrics m = MetricsOf(QFontMetrics(parent->font()));
    const QString tip = d.description.isEmpty() ? e.m_toolTip : e.m_toolTip + QLatin1Char('\n') + d.description;
    // The element lives behind a unique_ptr, so this address stays valid while m_elements grows.
    CRibbonElement* self = &e;
    switch (d.kind) {
    case Kind::LargeButton:
    case Kind::SmallButton:
    case Kind::Link: {
        const auto style = d.kind == Kind::LargeButton ? CRibbonButton::Style::Large
                           : d.kind == Kind::SmallButton ? CRibbonButton::Style::Small
                                                         : CRibbonButton::Style::Link;
        auto* b = new CRibbonButton(style, parent);
        b->setText(d.text);
        b->setIcon(e.m_image);
        // Links are not checkable. Other buttons are checkable so SetChecked can mark them, but
        // clicks never toggle them.
        b->setCheckable(d.kind != Kind::Link);
        b->setChecked(d.checked);
        b->setToolTip(tip);
        connect(b, &QAbstractButton::clicked, this, [this, self] { OnClicked(self); });
        e.m_widget = e.m_container = b;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(EscapeMnemonic(d.text), parent);
        box->setFocusPolicy(Qt::NoFocus);
        box->setChecked(d.checked);
        box->setToolTip(tip);
        box->setFixedHeight(m.row);
        connect(box, &QAbstractButton::clicked, this, [this, self] { OnClicked(self); });
        e.m_widget = e.m_container = box;
        break;
    }
    // The label and combo sit in a holder. m_widget is the combo for its items and signals,
    // m_container the holder for layout and enabling.
    case Kind::ComboBox: {
        auto* holder = new QWidget(parent);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(3, 0, 0, 0);
        row->setSpacing(4);
        auto* label = new QLabel(holder);
        label->setTextFormat(Qt::PlainText);
        label->setText(d.text);
        auto* combo = new QComboBox(holder);
        combo->addItems(d.items);
        combo->setCurrentIndex(d.selected);
        if (d.width > 0)
            combo->setMinimumWidth(d.width);
        combo->setFixedHeight(m.row - 2);
        combo->setMaxVisibleItems(16);
        combo->setToolTip(tip);
        label->setToolTip(tip);
        row->addWidget(label);
        row->addWidget(combo, 1);
        holder->setFixedHeight(m.row);
        // activated fires only on a user choice, not when the index is set from code.
        connect(combo, &QComboBox::activated, this, [this, self](int index) { OnComboActivated(self, index); });
        e.m_widget = combo;
        e.m_container = holder;
        break;
    }
    case Kind::Separator:
        e.m_widget = e.m_container = MakeSeparator(parent);
        break;
    }
    return e.m_container;
}

// Links report their URL and every other kind its id. For a check box the signal comes after the
// box has toggled.
void CRibbonBar::OnClicked(CRibbonElement* e)
{
    if (!e->m_enabled)
        return;
    if (e->m_kind == Kind::Link)
        emit linkActivated(e->m_url);
    else
        emit commandTriggered(e->m_id);
}

void CRibbonBar::OnComboActivated(CRibbonElement* e, int index)
{
    // The index is checked so an index of -1 is never reported.
    if (!e->m_enabled || index < 0)
        return;
    emit comboChanged(e->m_id, index, static_cast<QComboBox*>(e->m_widget)->itemText(index));
}

QStringList CRibbonBar::CategoryNames() const
{
    QStringList names;
    for (const auto& c : m_categories)
        names << c.name;
    return names;
}

int CRibbonBar::CategoryCount() const
{
    return static_cast<int>(m_categories.size());
}

int CRibbonBar::CategoryIndex(const QString& name) const
{
    for (size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int CRibbonBar::ActiveCategory() const
{
    // -1 while there are no categories; otherwise the current tab, which matches the page index.
    return m_categories.empty() ? -1 : m_tabs->currentIndex();
}

QString CRibbonBar::ActiveCategoryName() const
{
    const int i = ActiveCategory();
    return i < 0 ? QString() : m_categories[i].name;
}

// If the index differs from the current tab, changing it switches the page and emits
// activeCategoryChanged through the tab bar's signal.
bool CRibbonBar::SetActiveCategory(int index)
{
    if (index < 0 || index >= CategoryCount())
        return false;
    m_tabs->setCurrentIndex(index);
    return true;
}

bool CRibbonBar::SetActiveCategory(const QString& name)
{
    return SetActiveCategory(CategoryIndex(name));
}

QStringList CRibbonBar::PanelNames(int category) const
{
    if (category < 0 || category >= CategoryCount())
        return {};
    return m_categories[category].panels;
}

// Returns a copy of the pointers, empty for a bad category or panel index.
std::vector<CRibbonElement*> CRibbonBar::PanelElements(int category, int panel) const
{
    if (category < 0 || category >= CategoryCount())
        return {};
    const auto& panels = m_categories[category].panelElements;
    if (panel < 0 || panel >= static_cast<int>(panels.size()))
        return {};
    return panels[panel];
}

std::vector<CRibbonElement*> CRibbonBar::Elements() const
{
    std::vector<CRibbonElement*> all;
    all.reserve(m_elements.size());
    for (const auto& e : m_elements)
        all.push_back(e.get());
    return all;
}

// Id 0 never matches. The search is linear, and the first element with the id wins.
CRibbonElement* CRibbonBar::FindElement(int id) const
{
    if (id == 0)
        return nullptr;
    for (const auto& e : m_elements)
        if (e->m_id == id)
            return e.get();
    return nullptr;
}

// Null for an unknown id or an element that is not a combo.
QComboBox* CRibbonBar::ComboBox(int id) const
{
    CRibbonElement* e = FindElement(id);
    return e && e->m_kind == Kind::ComboBox ? static_cast<QComboBox*>(e->m_widget) : nullptr;
}

bool CRibbonBar::SetEnabled(int id, bool enabled)
{
    CRibbonElement* e = FindElement(id);
    if (!e)
        return false;
    SetEnabled(e, enabled);
    return true;
}

// Keeps three things in step: the flag checked by OnClicked and Activate, the greyed container,
// and the key tip shortcut. A null element is ignored.
void CRibbonBar::SetEnabled(CRibbonElement* e, bool enabled)
{
    if (!e)
        return;
    e->m_enabled = enabled;
    e->m_container->setEnabled(enabled);
    if (e->m_shortcut)
        e->m_shortcut->setEnabled(enabled);
}

bool CRibbonBar::IsEnabled(int id) const
{
    const CRibbonElement* e = FindElement(id);
    return e && e->m_enabled;
}

// setChecked does not emit clicked, so no commandTriggered follows. Returns false for links,
// combos, separators and unknown ids.
bool CRibbonBar::SetChecked(int id, bool checked)
{
    CRibbonElement* e = FindElement(id);
    if (!e)
        return false;
    switch (e->m_kind) {
    case Kind::LargeButton:
    case Kind::SmallButton:
    case Kind::CheckBox:
        static_cast<QAbstractButton*>(e->m_widget)->setChecked(checked);
        return true;
    default:
        return false;
    }
}

bool CRibbonBar::IsChecked(int id) const
{
    const CRibbonElement* e = FindElement(id);
    return e && e->IsChecked();
}

bool CRibbonBar::Activate(int id)
{
    CRibbonElement* e = FindElement(id);
    if (!e || !e->m_enabled)
        return false;
    switch (e->m_kind) {
    case Kind::LargeButton:
    case Kind::SmallButton:
    case Kind::CheckBox:
    case Kind::Link:
        // click() emits clicked, which goes through OnClicked, so a key tip emits the same signal
        // as a mouse click; a check box toggles as well.
        static_cast<QAbstractButton*>(e->m_widget)->click();
        return true;
    case Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(e->m_widget);
        // The combo's category is shown first so the popup opens from a visible widget.
        SetActiveCategory(e->m_category);
        combo->setFocus(Qt::ShortcutFocusReason);
        combo->showPopup();
        return true;
    }
    case Kind::Separator:
        return false;
    }
    return false;
}

void CRibbonBar::paintEvent(QPaintEvent*)
{
    // The panel area is a shade lighter than the tab row, with a line under the tabs.
    QPainter p(this);
    const QPalette& pal = palette();
    // The page area, widened by 1 px upward, is filled, with a line at its top and bottom.
    const QRect area = m_pages->geometry().adjusted(0, -1, 0, 0);
    p.fillRect(area, Mix(pal.color(QPalette::Window), pal.color(QPalette::Base), 0.3));
    p.setPen(Mix(pal.color(QPalette::Window), pal.color(QPalette::Dark), 0.4));
    p.drawLine(area.topLeft(), area.topRight());
    p.drawLine(area.bottomLeft(), area.bottomRight());
}

// Null for an unknown id or an element without a key tip.
QShortcut* CRibbonBar::KeyTipShortcut(int id) const
{
    const CRibbonElement* e = FindElement(id);
    return e ? e->m_shortcut : nullptr;
}
