#include "core/paraeditorprogress.h"

#include "platform/ui/dialogunits.h"
#include "platform/ui/messagebox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int kTimerMs = 25;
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
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CParaEditorProgress::OnTimer);
}

void CParaEditorProgress::OnInitDialog()
{
    setWindowTitle(ProgressTitle());
    m_staticText->setText(ProgressText());
    const int max = std::max<int>(0, g_ProgressMax.load());
    m_progress->setRange(0, max);
    m_progress->setValue(std::clamp(g_ProgressCount.load(), 0, max));
    show();
    m_timer->start();
    // An exchange that ended before the window opened closes it at the first tick.
}

void CParaEditorProgress::OnTimer()
{
    m_staticText->setText(ProgressText());
    const int count = g_ProgressCount.load();
    // The parser may count past the end of the range; the bar stays full.
    m_progress->setValue(std::clamp(count, 0, m_progress->maximum()));
    if (count == -1 || m_busy.load() == 0 || m_bClosePending)
        CloseWhenNoBoxIsOpen();
}

void CParaEditorProgress::CloseWhenNoBoxIsOpen()
{
    // A box that says why the exchange ended may have opened over this window: the window goes
    // after the box has returned, at the next tick.
    if (ui::OpenModalBoxes() > 0) {
        m_bClosePending = true;
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    m_bClosePending = false;
    m_timer->stop();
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
