#include "core/paraeditorprogress.h"

#include "platform/ui/dialogunits.h"
#include "platform/ui/messagebox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// How often the window looks at a modal box it waits for, and at its owner's busy flag (the
// clearing of a flag wakes it at once; the look is for a flag written otherwise).
constexpr int kLookMs = 100;

// The flag of a window that follows the progress state alone.
const std::atomic<int> kNoOwnerFlag{1};

// The time between two pictures of the window's screen.
int FrameMs(const QWidget& window)
{
    const QScreen* screen = window.screen();
    const qreal rate = screen ? screen->refreshRate() : 0.0;
    return rate > 0 ? static_cast<int>(std::ceil(1000.0 / rate)) : 16;
}
} // namespace

CParaEditorProgress::CParaEditorProgress(const std::atomic<int>& busyFlag, QWidget* parent)
    : QDialog(parent), m_busy(busyFlag)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    // 275 x 51 dialog units: the text at (7, 7) 258 x 9, the bar at (6, 21) 261 x 16.
    const CDialogUnits du(*this);
    setFixedSize(du.X(275), du.Y(51));
    m_staticText = new QLabel(this);
    m_staticText->setGeometry(du.Rect(7, 7, 258, 9));
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(du.Rect(6, 21, 261, 16));
    m_timer = new QTimer(this);
    m_timer->setInterval(kLookMs);
    connect(m_timer, &QTimer::timeout, this, &CParaEditorProgress::OnTimer);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &CParaEditorProgress::OnTimer);
}

CParaEditorProgress::CParaEditorProgress(QWidget* parent) : CParaEditorProgress(kNoOwnerFlag, parent) {}

CParaEditorProgress::~CParaEditorProgress() { ClearProgressWatcher(this); }

void CParaEditorProgress::OnInitDialog()
{
    setWindowTitle(ProgressTitle());
    m_staticText->setText(ProgressText());
    const int max = std::max<int>(0, g_ProgressMax.load());
    m_progress->setRange(0, max);
    m_progress->setValue(std::clamp(g_ProgressCount.load(), 0, max));
    show();
    m_frameMs = FrameMs(*this);
    QPointer<CParaEditorProgress> self(this);
    SetProgressWatcher(this, [self] {
        if (self)
            self->OnWake();
    });
    m_timer->start();
    // An exchange that ended before the window opened closes it at once.
    m_frameTimer->start(0);
}

void CParaEditorProgress::OnWake()
{
    // The end is no picture to pace: the window goes at once.
    const bool over = g_ProgressCount.load() == -1 || m_busy.load() == 0;
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : m_frameMs;
    if (over || since >= m_frameMs) {
        OnTimer();
        return;
    }
    if (!m_frameTimer->isActive())
        m_frameTimer->start(static_cast<int>(m_frameMs - since));
}

void CParaEditorProgress::OnTimer()
{
    m_sinceShown.start();
    const QString text = ProgressText();
    if (text != m_staticText->text())
        m_staticText->setText(text);
    int count = g_ProgressCount.load();
    const bool ended = count == -1;
    // An exchange that has ended shows where it got to: a transfer that finished, a full bar.
    if (ended)
        count = ProgressCountAtEnd();
    ShowCount(count, ended);
    if (ended || m_busy.load() == 0 || m_bClosePending)
        CloseWhenNoBoxIsOpen();
}

int CParaEditorProgress::StepsPerChunk() const
{
    const qint64 range = static_cast<qint64>(m_progress->maximum()) - m_progress->minimum();
    const qint64 chunk = std::max(1, style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, m_progress));
    const qint64 width = std::max(1, m_progress->width());
    return static_cast<int>(std::clamp<qint64>((chunk * range + width - 1) / width, 1, INT_MAX));
}

void CParaEditorProgress::ShowCount(int count, bool last)
{
    // The parser may count past the end of the range; the bar stays full.
    const int lo = m_progress->minimum();
    const int hi = m_progress->maximum();
    const int value = std::clamp(count, lo, hi);
    const int shown = m_progress->value();
    // The bar moves by whole chunks of the style: a value that would not move it by one is taken
    // with a later one (the ends of the range and the last value are always taken).
    const int steps = StepsPerChunk();
    if (value != shown && (last || value == lo || value == hi || shown < lo || std::abs(value - shown) >= steps))
        m_progress->setValue(value);
    // The progress state wakes the window for the next step that moves the bar.
    const int now = m_progress->value();
    SetProgressMark(this, now >= hi ? INT_MAX : static_cast<int>(std::min<qint64>(qint64{now} + steps, hi)));
}

void CParaEditorProgress::CloseWhenNoBoxIsOpen()
{
    // A box that says why the exchange ended may have opened over this window: the window goes
    // after the box has returned, at the next look.
    if (ui::OpenModalBoxes() > 0) {
        m_bClosePending = true;
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    m_bClosePending = false;
    m_timer->stop();
    m_frameTimer->stop();
    ClearProgressWatcher(this);
    m_bClosing = true;
    close();
    m_bClosing = false;
}

void CParaEditorProgress::closeEvent(QCloseEvent* event)
{
    if (!m_bClosing && ui::OpenModalBoxes() > 0) {
        event->ignore();
        CloseWhenNoBoxIsOpen();
        return;
    }
    m_timer->stop();
    m_frameTimer->stop();
    ClearProgressWatcher(this);
    QDialog::closeEvent(event);
}

void CParaEditorProgress::reject()
{
    // Closing the window does not stop the exchange.
    if (ui::OpenModalBoxes() > 0) {
        CloseWhenNoBoxIsOpen();
        return;
    }
    m_timer->stop();
    QDialog::reject();
    m_bClosing = true;
    close();
    m_bClosing = false;
}
