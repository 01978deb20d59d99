/*
 * Dialog that edits the per-channel smoothing filter and the bad-reply logging option. The
 * constructor loads the controls from g_SmoothFilter and g_LogCheckErrors. While the dialog is
 * open, the sliders only update their number labels. SaveSettings, reached from OK or Enter, first
 * writes the controls into the globals, then persists them as settings rows, and closes the dialog
 * only if that write succeeds.
 */
#include "scope/rvsmoothfilter.h"

#include "core/settings.h"
#include "link/linksession.h"
#include "scope/dialogunits.h"
#include "scope/scopefilter.h"
#include "scope/scopestate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

CRVSmoothFilter::CRVSmoothFilter(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("平滑滤波"));
    setModal(true);
    // Positions are given in dialog units, and CDialogUnits scales them to pixels for this widget.
    const CDialogUnits du(*this);
    setFixedSize(du.X(315), du.Y(205));

    // Per-channel vertical offsets, indexed by channel 0 to 3, for the four identical rows of
    // controls.
    static const int groupTop[4] = {3, 45, 89, 131};
    static const int checkTop[4] = {20, 62, 106, 148};
    static const int labelTop[4] = {21, 63, 106, 148};
    static const int barTop[4] = {17, 59, 104, 145};
    static const int valueTop[4] = {21, 62, 107, 148};
    for (int ch = 0; ch < 4; ++ch) {
        auto* group = new QGroupBox(QStringLiteral("通道%1").arg(ch + 1), this);
        group->setGeometry(du.Rect(6, groupTop[ch], 302, 37));
        // Lowering the group box keeps it behind the sibling controls placed over it, so they
        // still get clicks.
        group->lower();
        m_pCheck[ch] = new QCheckBox(QStringLiteral("选择"), this);
        m_pCheck[ch]->setGeometry(du.Rect(34, checkTop[ch], 32, 10));
        m_pCheck[ch]->setChecked(g_SmoothFilter.Enable[ch].load() != 0);
        auto* caption = new QLabel(QStringLiteral("滤波窗口"), this);
        caption->setGeometry(du.Rect(69, labelTop[ch], 33, 8));
        m_pTrackbar[ch] = new QSlider(Qt::Horizontal, this);
        m_pTrackbar[ch]->setGeometry(du.Rect(109, barTop[ch], 160, 20));
        // The slider range matches the filter's window limit, so any slider value is already a
        // valid window.
        m_pTrackbar[ch]->setRange(1, kScopeFilterMaxWindow);
        m_pTrackbar[ch]->setTickPosition(QSlider::NoTicks);
        const int stored = g_SmoothFilter.Window[ch].load();
        m_pTrackbar[ch]->setValue(ClampFilterWindow(stored));
        // The stored number, even when the trackbar could only take the nearest end.
        m_pValue[ch] = new QLabel(QString::number(stored), this);
        m_pValue[ch]->setGeometry(du.Rect(278, valueTop[ch], 20, 8));
        // Every slider feeds the same slot, which refreshes all four labels.
        connect(m_pTrackbar[ch], &QSlider::valueChanged, this, &CRVSmoothFilter::OnHScroll);
    }
    m_pLogCheck = new QCheckBox(QStringLiteral("冗余提示"), this);
    m_pLogCheck->setGeometry(du.Rect(34, 181, 48, 10));
    m_pLogCheck->setChecked(g_LogCheckErrors.load() != 0);

    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setGeometry(du.Rect(150, 178, 70, 20));
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    m_pCancel->setGeometry(du.Rect(239, 178, 70, 20));
    // Neither button is a default, so Return reaches keyPressEvent and is handled there instead of
    // clicking a button.
    for (QPushButton* b : {m_pOk, m_pCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The lambda drops SaveSettings' result, because a failed write has already been reported and
    // the dialog simply stays open.
    connect(m_pOk, &QPushButton::clicked, this, [this] { SaveSettings(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CRVSmoothFilter::OnHScroll()
{
    // All four labels are reset from their sliders, because the slot does not know which slider
    // moved.
    for (int ch = 0; ch < 4; ++ch)
        m_pValue[ch]->setText(QString::number(m_pTrackbar[ch]->value()));
}

bool CRVSmoothFilter::SaveSettings()
{
    // The globals change before anything is written, so the new values take effect even if the
    // write below fails.
    for (int ch = 0; ch < 4; ++ch) {
        g_SmoothFilter.Enable[ch] = m_pCheck[ch]->isChecked() ? 1 : 0;
        // Clamping again keeps the stored window inside the filter's range whatever the slider
        // returns.
        g_SmoothFilter.Window[ch] = ClampFilterWindow(m_pTrackbar[ch]->value());
    }
    LinkSession::Instance().SetLogBadReplies(m_pLogCheck->isChecked());

    std::vector<SettingsRowEdit> rows;
    for (int ch = 0; ch < 4; ++ch) {
        // Each channel's enable and window rows are adjacent, so channel ch uses the channel-1 row
        // plus 2 × ch; for example, channel 3 (ch 2) uses the channel-1 rows plus 4.
        rows.emplace_back(SETTINGS_ROW_FILTER_CH1_ENABLE + 2 * ch, QString::number(g_SmoothFilter.Enable[ch].load()));
        rows.emplace_back(SETTINGS_ROW_FILTER_CH1_WINDOW + 2 * ch, QString::number(g_SmoothFilter.Window[ch].load()));
    }
    // The logging row is read from g_LogCheckErrors after the link call, not straight from the
    // checkbox.
    rows.emplace_back(SETTINGS_ROW_LOG_CHECK_ERRORS, QString::number(g_LogCheckErrors.load()));
    // All nine rows go in a single write; on failure accept is skipped and the dialog stays open.
    if (!WriteSettingsRows(rows))
        return false;
    accept();
    return true;
}

void CRVSmoothFilter::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Escape is consumed here, so QDialog's default reject on Escape never runs.
    case Qt::Key_Escape: event->accept(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        SaveSettings();
        return;
    // Every other key keeps the base dialog's behaviour.
    default: QDialog::keyPressEvent(event); return;
    }
}
