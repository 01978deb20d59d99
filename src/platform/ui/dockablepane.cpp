/*
 * Builds the caption bar that replaces a QDockWidget's title bar: an icon label, the title, and
 * float and close buttons in one row. The bar keeps in step with the pane's title, icon and
 * features through signals wired in its constructor, each of which runs Update, and it paints its
 * own gradient background. CDockablePane gives itself the object name that saved layouts use and
 * installs the bar. InstallCaptionBar does the same for other QDockWidget subclasses, and
 * MakePlaceholder supplies greyed, centred text as temporary contents.
 */
#include "platform/ui/dockablepane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {
constexpr int kIconSize = 16;

// A flat button with a style icon; NoFocus keeps a click from taking keyboard focus from the
// pane's contents.
QToolButton* CaptionButton(QWidget* parent, QStyle::StandardPixmap pixmap, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(parent->style()->standardIcon(pixmap, nullptr, parent));
    button->setIconSize(QSize(10, 10));
    button->setToolTip(tip);
    return button;
}
} // namespace

CPaneCaptionBar::CPaneCaptionBar(QDockWidget* pane) : QWidget(pane), m_pane(pane)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_title = new QLabel(this);
    // Plain text, so a title holding markup characters shows as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_float = CaptionButton(this, QStyle::SP_TitleBarNormalButton, QStringLiteral("Float"));
    m_close = CaptionButton(this, QStyle::SP_TitleBarCloseButton, QStringLiteral("Close"));
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_float);
    layout->addWidget(m_close);
    // The labels ignore the mouse, so the pane itself drags, floats and docks on the caption.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The float button toggles, so the same button docks a floating pane again.
    connect(m_float, &QToolButton::clicked, m_pane, [this] { m_pane->setFloating(!m_pane->isFloating()); });
    connect(m_close, &QToolButton::clicked, m_pane, &QDockWidget::close);
    // Any change of title, icon or features refreshes the bar; Update also runs once below so the
    // bar starts in step with the pane.
    connect(m_pane, &QDockWidget::windowTitleChanged, this, [this] { Update(); });
    connect(m_pane, &QDockWidget::windowIconChanged, this, [this] { Update(); });
    connect(m_pane, &QDockWidget::featuresChanged, this, [this] { Update(); });
    Update();
}

QString CPaneCaptionBar::Title() const { return m_title->text(); }

void CPaneCaptionBar::Update()
{
    m_title->setText(m_pane->windowTitle());
    const QIcon icon = m_pane->windowIcon();
    m_icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
    m_icon->setVisible(!icon.isNull());
    const QDockWidget::DockWidgetFeatures features = m_pane->features();
    // A pane that cannot float or close shows no button for it.
    m_float->setVisible(features.testFlag(QDockWidget::DockWidgetFloatable));
    m_close->setVisible(features.testFlag(QDockWidget::DockWidgetClosable));
}

QSize CPaneCaptionBar::sizeHint() const
{
    // Tall enough for the icon or a line of text, whichever is larger, plus 6 pixels: a 15-pixel
    // font gives 16 + 6 = 22.
    const int h = qMax(kIconSize, fontMetrics().height()) + 6;
    return {QWidget::sizeHint().width(), h};
}

QSize CPaneCaptionBar::minimumSizeHint() const { return {kIconSize + 8, sizeHint().height()}; }

void CPaneCaptionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, pal.color(QPalette::Button).lighter(104));
    gradient.setColorAt(1, pal.color(QPalette::Button).darker(108));
    painter.fillRect(rect(), gradient);
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

CDockablePane::CDockablePane(const QString& caption, const QString& objectName, QWidget* parent)
    : QDockWidget(caption, parent)
{
    setObjectName(objectName);
    InstallCaptionBar(this);
}

void CDockablePane::InstallCaptionBar(QDockWidget* pane)
{
    // Installs the bar only when the pane does not have one already, so a second call keeps a
    // single bar.
    if (!qobject_cast<CPaneCaptionBar*>(pane->titleBarWidget()))
        pane->setTitleBarWidget(new CPaneCaptionBar(pane));
}

QWidget* CDockablePane::MakePlaceholder(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Disabled, so the text is drawn greyed.
    label->setEnabled(false);
    label->setMinimumSize(60, 40);
    return label;
}
