/*
 * Builds the tuning form and turns control actions into Modbus write frames, passed to
 * LinkSession, which sends each one at once or hands it over when another exchange holds the port.
 * Gain and speed controls are edit/slider pairs in m_pairs, with ranges taken from the applied
 * drive-model group. Slider moves are deferred: the latest frame per target waits in
 * m_sliderWrites until the single-shot slider timer fires. A servo command starts a lockout that
 * refuses further servo commands and lets slider moves only accumulate. Edits write on Return
 * after a range check, and a mutex-guarded global keeps the servo status icon state and its
 * handler.
 */
#include "tools/debugview.h"

#include "core/programstate.h"
#include "link/linksettings.h"
#include "link/linksession.h"
#include "platform/ui/scrollingform.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

using tools::TuningItem;

// ---- Servo status icon ---------------------------------------------------------------------------

namespace {
// Guards g_servoIconOn and g_servoIconHandler together, so the state and the handler that reports
// it are read and written as one.
std::mutex g_servoIconMutex;
bool g_servoIconOn = false;
std::function<void(bool)> g_servoIconHandler;

// Sliders narrower than this cannot be moved in fine steps.
constexpr int kSliderMinWidth = 120;

QLineEdit* MakeEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignCenter);
    edit->setMaximumWidth(72);  // five digits and a sign
    return edit;
}

QSlider* MakeSlider(const QString& name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(kSliderMinWidth);
    return slider;
}

// The gains' edit/slider pairs, loop by loop in the form's order. The slider is named after its
// edit, with "Slider" appended.
struct GainRow {
    const char* loop;
    TuningItem item;
    const char* label;
    const char* name;
};

// BuildForm opens one group box per run of consecutive rows with the same loop, so a loop's rows
// must stay adjacent: a Current Loop row placed after a Velocity row would get a second Current
// Loop box. This order is also the order of m_pairs.
constexpr GainRow kGainRows[] = {
    {"Current Loop", TuningItem::CurrentKp, "Kp:", "currentKp"},
    {"Current Loop", TuningItem::CurrentKi, "Ki:", "currentKi"},
    {"Velocity Loop", TuningItem::VelocityKp, "Kp:", "velocityKp"},
    {"Velocity Loop", TuningItem::VelocityKi, "Ki:", "velocityKi"},
    {"Velocity Loop", TuningItem::VelocityKd, "Kd:", "velocityKd"},
    {"Velocity Loop", TuningItem::Inertia, "Iner:", "inertia"},
    {"Position Loop", TuningItem::PositionKp, "Kp:", "positionKp"},
    {"Position Loop", TuningItem::PositionKi, "Ki:", "positionKi"},
    {"Position Loop", TuningItem::PositionKd, "Kd:", "positionKd"},
};
} // namespace

void SetServoStatusIcon(bool on)
{
    // The handler is copied under the lock and called after the lock is released, so a handler
    // that calls ServoStatusIconOn or SetServoStatusIconHandler does not block on the
    // non-recursive mutex.
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(g_servoIconMutex);
        g_servoIconOn = on;
        handler = g_servoIconHandler;
    }
    if (handler)
        handler(on);
}

bool ServoStatusIconOn()
{
    std::lock_guard<std::mutex> lock(g_servoIconMutex);
    return g_servoIconOn;
}

void SetServoStatusIconHandler(std::function<void(bool on)> handler)
{
    std::lock_guard<std::mutex> lock(g_servoIconMutex);
    g_servoIconHandler = std::move(handler);
}

// ---- The view --------------------------------------------------------------------------------------

CDebugView::CDebugView(QWidget* parent) : QWidget(parent)
{
    m_sleeper = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    m_pSliderTimer = new QTimer(this);
    // Both timers are single-shot: each start arms one OnTimer call, and OnTimer stops the timer
    // again.
    m_pSliderTimer->setSingleShot(true);
    m_pSliderTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
    connect(m_pSliderTimer, &QTimer::timeout, this, [this] { OnTimer(kSliderSendTimer); });
    m_pServoTimer = new QTimer(this);
    m_pServoTimer->setSingleShot(true);
    m_pServoTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pServoTimer, &QTimer::timeout, this, [this] { OnTimer(kServoLockTimer); });
    // The form must exist before OnInitialUpdate, which sets texts, ranges and the axis index on
    // its controls.
    BuildForm();
    OnInitialUpdate();
}

CDebugView::~CDebugView() = default;

void CDebugView::BuildForm()
{
    QWidget* form = ui::MakeScrollingForm(this);
    auto* layout = new QVBoxLayout(form);

    auto* header = new QLabel(QStringLiteral("Changes made on this view will be applied to the driver immediately!"), form);
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* axisRow = new QHBoxLayout;
    axisRow->addWidget(new QLabel(QStringLiteral("Only for NB620xx drivers:"), form));
    m_pAxis = new QComboBox(form);
    m_pAxis->setObjectName(QStringLiteral("axis"));
    m_pAxis->addItems({QStringLiteral("NB620xx  A轴"), QStringLiteral("NB620xx  B轴"), QStringLiteral("NB620xx  A+B轴")});
    // activated is emitted only for choices made in the combo itself, so a programmatic
    // setCurrentIndex never reaches OnAxisSelChange.
    connect(m_pAxis, &QComboBox::activated, this, [this](int index) { OnAxisSelChange(index); });
    axisRow->addWidget(m_pAxis, 1);
    layout->addLayout(axisRow);

    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // The outer loop does not advance row itself: the inner loop consumes every consecutive row of
    // the current loop name and leaves row at the first row of the next loop. row->loop == loop
    // compares text through string_view, not pointers.
    for (auto row = std::begin(kGainRows); row != std::end(kGainRows);) {
        const std::string_view loop = row->loop;
        auto* box = new QGroupBox(QString::fromLatin1(row->loop), form);
        auto* grid = new QGridLayout(box);
        for (int r = 0; row != std::end(kGainRows) && row->loop == loop; ++row, ++r) {
            const QString name = QString::fromLatin1(row->name);
            auto* edit = MakeEdit(name, box);
            // Gain edits accept digits only, so no sign can be typed; the speed edit gets no
            // validator and can take a negative command.
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
            auto* slider = MakeSlider(name + QStringLiteral("Slider"), box);
            grid->addWidget(new QLabel(QString::fromLatin1(row->label), box), r, 0);
            grid->addWidget(edit, r, 1);
            grid->addWidget(slider, r, 2);
            m_pairs.push_back({row->item, edit, slider});
        }
        grid->setColumnStretch(2, 1);
        layout->addWidget(box);
    }

    // Each button also shows its text as its tooltip and is wired to a member handler taking no
    // arguments.
    const auto button = [this](const QIcon& icon, const QString& text, const QString& name, QWidget* parent,
                               void (CDebugView::*handler)()) {
        auto* b = new QPushButton(icon, text, parent);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(text);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };

    auto* pidRow = new QHBoxLayout;
    m_pPidRefresh = button(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("PID Refresh"),
                           QStringLiteral("pidRefresh"), form, &CDebugView::OnPidRefresh);
    m_pPidSave = button(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("PID Save"),
                        QStringLiteral("pidSave"), form, &CDebugView::OnPidSave);
    pidRow->addWidget(m_pPidRefresh);
    pidRow->addWidget(m_pPidSave);
    layout->addLayout(pidRow);

    auto* params = new QGroupBox(QStringLiteral("Parameters Setting:"), form);
    auto* paramsGrid = new QGridLayout(params);
    m_pAddress = MakeEdit(QStringLiteral("address"), params);
    m_pAddress->setValidator(tools::NewAddressValidator(m_pAddress));
    m_pValue = MakeEdit(QStringLiteral("value"), params);
    // Allows a sign and a decimal point so a negative value can be typed; the range check is done
    // in OnDownload.
    m_pValue->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.\\-]*")), m_pValue));
    m_pDownload = button(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Download"),
                         QStringLiteral("download"), params, &CDebugView::OnDownload);
    paramsGrid->addWidget(new QLabel(QStringLiteral("Address:   0x"), params), 0, 0);
    paramsGrid->addWidget(m_pAddress, 0, 1);
    paramsGrid->addWidget(new QLabel(QStringLiteral("Value:"), params), 1, 0);
    paramsGrid->addWidget(m_pValue, 1, 1);
    paramsGrid->addWidget(m_pDownload, 0, 2, 2, 1);
    layout->addWidget(params);

    auto* speed = new QGroupBox(QStringLiteral("Speed Setting:"), form);
    auto* speedGrid = new QGridLayout(speed);
    m_pSpeedMin = MakeEdit(QStringLiteral("speedMin"), speed);
    // Read-only: the minimum is always the negated maximum, set by ApplyModel and
    // OnSpeedMaxReturn.
    m_pSpeedMin->setReadOnly(true);
    m_pSpeedMax = MakeEdit(QStringLiteral("speedMax"), speed);
    m_pSpeedMax->setValidator(new QRegularExpressionValidator(digits, m_pSpeedMax));
    m_pSpeedSlider = MakeSlider(QStringLiteral("speedSlider"), speed);
    m_pSpeedValue = MakeEdit(QStringLiteral("speed"), speed);
    // The slider has a row of its own: between the two edits it would be too short to aim with.
    speedGrid->addWidget(new QLabel(QStringLiteral("Min:"), speed), 0, 0);
    speedGrid->addWidget(m_pSpeedMin, 0, 1);
    speedGrid->addWidget(new QLabel(QStringLiteral("Max:"), speed), 0, 3, Qt::AlignRight);
    speedGrid->addWidget(m_pSpeedMax, 0, 4);
    speedGrid->addWidget(m_pSpeedSlider, 1, 0, 1, 5);
    speedGrid->addWidget(m_pSpeedValue, 2, 0, 1, 5, Qt::AlignHCenter);
    speedGrid->setColumnStretch(2, 1);
    // The speed pair joins m_pairs last, so slider moves and Return are handled as for a gain
    // pair, except that OnEditReturn checks speed against m_nSpeedMin and m_nSpeedMax.
    m_pairs.push_back({TuningItem::Speed, m_pSpeedValue, m_pSpeedSlider});
    layout->addWidget(speed);

    // Its text and icon follow the servo state.
    m_pServo = button(QIcon(), QString(), QStringLiteral("servo"), form, &CDebugView::OnServoOnOff);
    layout->addWidget(m_pServo);
    layout->addStretch(1);

    for (const Pair& pair : m_pairs) {
        QSlider* slider = pair.slider;
        // setValue does not emit actionTriggered, so the setValue calls in ApplyModel and
        // OnEditReturn never send a frame. When the signal fires, sliderPosition has already moved
        // but value has not, which is why OnHScroll reads sliderPosition.
        connect(slider, &QSlider::actionTriggered, this, [this, slider](int) { OnHScroll(slider); });
        QLineEdit* edit = pair.edit;
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { OnEditReturn(edit); });
    }
    // These two edits belong to no pair, so they are connected here; OnEditReturn routes them
    // before looking up a pair.
    for (QLineEdit* edit : {m_pSpeedMax, m_pValue})
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { OnEditReturn(edit); });
    // The servo button was created with no text or icon; this gives it its first ones.
    ShowServoButton();
}

void CDebugView::OnInitialUpdate()
{
    // The link's unechoed frames are dropped before the view resets its own state.
    LinkSession::Instance().Frames().DropUnechoed();
    {
        // The blocker keeps the index change silent; m_nAxisMode is then set directly to match
        // index 0.
        const QSignalBlocker block(m_pAxis);
        m_pAxis->setCurrentIndex(0);
    }
    m_nAxisMode = 0;
    m_pValue->setText(QStringLiteral("0"));
    // The group is read once here and recorded in m_nGroup by ApplyModel.
    ApplyModel(g_DriveModelGroup.load());
    ShowServoButton();
}

void CDebugView::OnDriveModelChanged() { ApplyModel(g_DriveModelGroup.load()); }

void CDebugView::ApplyModel(int group)
{
    m_nGroup = group;
    // A slider write not sent yet belongs to the model before.
    m_pSliderTimer->stop();
    m_sliderWrites.clear();
    // With the list empty, no deferred send is waiting, so the next slider move may start one at
    // once.
    m_bSliderSendFree = true;

    // Every model change puts the speed limits back to the default, discarding a maximum typed
    // into the max edit.
    m_nSpeedMax = tools::kSpeedDefaultMax;
    m_nSpeedMin = -tools::kSpeedDefaultMax;
    m_pSpeedMax->setText(QString::number(m_nSpeedMax));
    m_pSpeedMin->setText(QStringLiteral("-") + m_pSpeedMax->text());
    for (const Pair& pair : m_pairs) {
        const tools::TuningRange range = tools::TuningRangeFor(pair.item, group);
        // Blocked so setRange and setValue emit nothing; nothing here is written to the drive.
        const QSignalBlocker block(pair.slider);
        pair.slider->setRange(range.minimum, range.maximum);
        pair.slider->setTickInterval(range.tick);
        pair.slider->setPageStep(range.tick);
        pair.slider->setValue(range.initialSlider);
        pair.slider->setEnabled(range.enabled);
        // The edit gets initialEdit, which need not equal the slider's initialSlider.
        pair.edit->setText(QString::number(range.initialEdit));
        pair.edit->setEnabled(range.enabled);
    }
}

void CDebugView::ShowServoButton()
{
    // The button offers the opposite of the current state: with the servo on it reads Servo Off.
    const QString text = m_nServoState ? QStringLiteral("Servo Off") : QStringLiteral("Servo On");
    m_pServo->setText(text);
    m_pServo->setToolTip(text);
    m_pServo->setIcon(style()->standardIcon(m_nServoState ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void CDebugView::SetSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

void CDebugView::SetTimerIntervals(int sliderSendMs, int servoLockMs)
{
    m_nSliderSendMs = sliderSendMs;
    m_nServoLockMs = servoLockMs;
}

void CDebugView::Pause(int ms)
{
    // Zero or negative pauses and an empty sleeper skip the wait; most first pauses from PausesFor
    // are 0.
    if (ms > 0 && m_sleeper)
        m_sleeper(ms);
}

CDebugView::Pauses CDebugView::PausesFor(Action action, int axisMode)
{
    // Axis mode 2 is the A+B entry of the axis combo and the only mode that lengthens pauses, e.g.
    // a slider send waits 200 ms before and after instead of 100.
    const bool both = axisMode == 2;
    switch (action) {
    case Action::Slider: return both ? Pauses{0, 200, 200} : Pauses{0, 100, 100};
    case Action::Servo: return both ? Pauses{0, 120, 120} : Pauses{0, 100, 100};
    case Action::Enter: return both ? Pauses{0, 30, 80} : Pauses{0, 30, 30};
    case Action::PidSave: return Pauses{0, 30, 30};
    // Download alone has a non-zero first pause; it and PidSave ignore the axis mode.
    case Action::Download: return Pauses{50, 50, 50};
    }
    // Reached only for an Action value outside the enumerators; it yields value-initialized
    // pauses.
    return {};
}

const CDebugView::Pair* CDebugView::PairOfSlider(const QSlider* slider) const
{
    // Linear search; the returned pointers stay valid because m_pairs only grows inside BuildForm.
    for (const Pair& pair : m_pairs)
        if (pair.slider == slider)
            return &pair;
    return nullptr;
}

const CDebugView::Pair* CDebugView::PairOfEdit(const QLineEdit* edit) const
{
    for (const Pair& pair : m_pairs)
        if (pair.edit == edit)
            return &pair;
    return nullptr;
}

ModbusFrame CDebugView::BuildWriteFrame(TuningItem item, int value) const
{
    // The registers follow the drive model of the moment of the write.
    const int group = g_DriveModelGroup.load();
    // Only the low byte of the station number goes into the frame; the register addresses come
    // from the group read here, not from m_nGroup.
    return tools::BuildTuningFrame(static_cast<uint8_t>(g_StationNumber.load() & 0xFF), group, m_nAxisMode,
                                   tools::TuningRegistersFor(item, group), value);
}

bool CDebugView::LinkReady(bool tell) const
{
    // Both the connection flag and an open port are required; tell decides whether the user sees a
    // message on failure.
    if (g_SerialConnected == 1 && g_SerialPort.IsOpen())
        return true;
    if (tell)
        ui::ShowMessageBox(QStringLiteral("通讯未连接，请先连接设备！！"));
    return false;
}

CDebugView::SendResult CDebugView::SendOrQueue(const ModbusFrame& frame, int axisMode, Action action)
{
    // A refusal has already shown the not-connected message.
    if (!LinkReady(true))
        return SendResult::Refused;
    const Pauses pauses = PausesFor(action, axisMode);
    // LinkSession either hands the frame to the worker holding the port (Queued) or sends it now,
    // calling Pause with the pauses for this action and axis mode.
    const LinkSession::HandOver done =
        LinkSession::Instance().SendOrHandOver(frame, axisMode, pauses, [this](int ms) { Pause(ms); });
    return done == LinkSession::HandOver::Queued ? SendResult::Queued : SendResult::Sent;
}

// ---- Sliders ---------------------------------------------------------------------------------------

void CDebugView::OnHScroll(QSlider* slider)
{
    const Pair* pair = PairOfSlider(slider);
    // Unknown or disabled sliders, and items with no register in the applied group (a < 0), are
    // ignored.
    if (!pair || !slider->isEnabled() || tools::TuningRegistersFor(pair->item, m_nGroup).a < 0)
        return;
    const int position = slider->sliderPosition();
    // The edit follows the position even when the frame is only remembered.
    pair->edit->setText(QString::number(position));
    const ModbusFrame frame = BuildWriteFrame(pair->item, position);
    // While another exchange runs, each move goes straight to SendOrQueue, which hands it over,
    // instead of waiting for the slider timer.
    if (AnyExchangeRunning()) {
        SendOrQueue(frame, m_nAxisMode, Action::Slider);
        return;
    }
    // Example with a 500 ms interval: moves at 0, 100 and 300 ms on one gain leave one
    // PendingWrite holding the 300 ms position, and the timer started at 0 sends only that frame
    // at 500 ms.
    RememberSliderWrite(frame);
    // No timer is started while a send is already waiting or the servo lockout runs; the
    // remembered write then goes with the running timer or when the lockout ends.
    if (m_bSliderSendFree && m_bServoFree)
        StartSliderSend();
}

namespace {
QueuedFrameSlot::Frame AsQueued(const ModbusFrame& frame, int axisMode)
{
    QueuedFrameSlot::Frame f;
    // Converted only so QueuedFrameSlot::SameTarget can compare two frames.
    std::copy(std::begin(frame.bytes), std::end(frame.bytes), f.bytes);
    f.length = static_cast<int16_t>(frame.length);
    f.axisMode = static_cast<int16_t>(axisMode);
    return f;
}
} // namespace

void CDebugView::RememberSliderWrite(const ModbusFrame& frame)
{
    const QueuedFrameSlot::Frame target = AsQueued(frame, m_nAxisMode);
    // A newer move on the same target replaces the waiting frame in place, keeping the order of
    // first moves; other targets are appended.
    for (PendingWrite& waiting : m_sliderWrites) {
        if (QueuedFrameSlot::SameTarget(AsQueued(waiting.frame, waiting.axisMode), target)) {
            waiting = {frame, m_nAxisMode};
            return;
        }
    }
    m_sliderWrites.push_back({frame, m_nAxisMode});
}

void CDebugView::ForgetSliderWrite(const ModbusFrame& frame)
{
    // A typed value for the same register supersedes a slider position not sent yet.
    std::erase_if(m_sliderWrites, [&](const PendingWrite& w) {
        // Both sides are wrapped with axis mode 0, so the axis mode recorded with the pending
        // write plays no part in the match.
        return QueuedFrameSlot::SameTarget(AsQueued(w.frame, 0), AsQueued(frame, 0));
    });
}

void CDebugView::StartSliderSend()
{
    // Set back to true only by OnTimer or ApplyModel; while false, OnServoOnOff refuses and slider
    // moves only accumulate.
    m_bSliderSendFree = false;
    m_pSliderTimer->start(m_nSliderSendMs);
}

void CDebugView::OnTimer(int id)
{
    if (id == kSliderSendTimer) {
        m_pSliderTimer->stop();
        std::vector<PendingWrite> writes;
        // The list is taken out before sending, so it is empty from here on; writes after a
        // refused one are dropped with the local vector.
        writes.swap(m_sliderWrites);
        for (const PendingWrite& write : writes) {
            // Busy again by now: the worker sends it.
            if (SendOrQueue(write.frame, write.axisMode, Action::Slider) == SendResult::Refused)
                break;
        }
        // The next slider move may start a new deferral.
        m_bSliderSendFree = true;
    } else if (id == kServoLockTimer) {
        m_pServoTimer->stop();
        m_bServoFree = true;
        // Slider moves during the lockout were kept: they go now, by the usual deferral.
        if (!m_sliderWrites.empty() && m_bSliderSendFree)
            StartSliderSend();
    }
}

// ---- Edits -----------------------------------------------------------------------------------------

void CDebugView::OnEditReturn(QLineEdit* edit)
{
    // m_pSpeedMax and m_pValue have no pair, so they are routed before the pair lookup.
    if (edit == m_pSpeedMax) {
        OnSpeedMaxReturn();
        return;
    }
    if (edit == m_pValue) {
        OnDownload();
        return;
    }
    const Pair* pair = PairOfEdit(edit);
    if (!pair || !edit->isEnabled() || tools::TuningRegistersFor(pair->item, m_nGroup).a < 0)
        return;
    const std::optional<long long> value = tools::ParseLeadingInt(edit->text());
    if (!value)
        return;  // nothing typed: nothing to write
    int minimum, maximum;
    // Speed is checked against the limits set from the max edit, e.g. max 3000 allows -3000..3000
    // and 3500 is refused; other items use their TuningRange for the applied group.
    if (pair->item == TuningItem::Speed) {
        minimum = m_nSpeedMin;
        maximum = m_nSpeedMax;
    } else {
        const tools::TuningRange range = tools::TuningRangeFor(pair->item, m_nGroup);
        minimum = range.minimum;
        maximum = range.maximum;
    }
    if (*value < minimum || *value > maximum) {
        ui::ShowMessageBox(QStringLiteral("设定值越界！"));
        // The edit shows the value in effect again, as the slider does.
        edit->setText(QString::number(pair->slider->value()));
        return;
    }
    // Checked before the slider moves, so a refused write leaves the slider where it was.
    if (!LinkReady(true))
        return;
    // The cast is exact: the value lies within the int limits checked above.
    const int v = static_cast<int>(*value);
    {
        const QSignalBlocker block(pair->slider);
        pair->slider->setValue(v);
    }
    const ModbusFrame frame = BuildWriteFrame(pair->item, v);
    // Without this, a pending slider position for the same register would be sent after the typed
    // value by the slider timer and overwrite it.
    ForgetSliderWrite(frame);
    SendOrQueue(frame, m_nAxisMode, Action::Enter);
}

void CDebugView::OnSpeedMaxReturn()
{
    // Nothing parsed leaves the limits as they are.
    const std::optional<long long> value = tools::ParseLeadingInt(m_pSpeedMax->text());
    if (!value)
        return;
    if (*value > tools::kSpeedMaxLimit) {
        ui::ShowMessageBox(QStringLiteral("最大值超限！"));
        return;
    }
    // Example: 2000 gives limits -2000..2000, the min edit shows "-2000", and the speed slider
    // gets that range with a tick every 200; Qt clamps its value into the new range without
    // emitting.
    m_nSpeedMax = static_cast<int>(*value);
    m_nSpeedMin = -m_nSpeedMax;
    m_pSpeedMin->setText(QStringLiteral("-") + m_pSpeedMax->text());
    const QSignalBlocker block(m_pSpeedSlider);
    m_pSpeedSlider->setRange(m_nSpeedMin, m_nSpeedMax);
    m_pSpeedSlider->setTickInterval(200);
}

// ---- Buttons ---------------------------------------------------------------------------------------

void CDebugView::OnDownload()
{
    // Both fields must parse; otherwise Return or Download does nothing, without a message.
    const std::optional<uint16_t> address = tools::ParseDownloadAddress(m_pAddress->text());
    const std::optional<long long> value = tools::ParseLeadingInt(m_pValue->text());
    if (!address || !value)
        return;
    // A register holds 16 bits, signed or not: anything wider would be cut to another value.
    if (*value < -32768 || *value > 65535) {
        ui::ShowMessageBox(QStringLiteral("设定值越界！"));
        return;
    }
    const ModbusFrame frame =
        tools::BuildDownloadFrame(static_cast<uint8_t>(g_StationNumber.load() & 0xFF), *address, static_cast<int>(*value));
    // The frame is built without the axis mode; here it selects the pauses and is passed on to
    // LinkSession.
    SendOrQueue(frame, m_nAxisMode, Action::Download);
}

void CDebugView::OnServoOnOff()
{
    // Refused during the lockout of an earlier servo command and while a deferred slider send
    // waits.
    if (!m_bServoFree || !m_bSliderSendFree)
        return;
    // Nothing may look switched that was not sent.
    if (!LinkReady(true))
        return;
    // The lockout starts before sending: for m_nServoLockMs (1200 ms by default) further servo
    // commands are refused and slider moves only accumulate.
    m_bServoFree = false;
    m_pServoTimer->start(m_nServoLockMs);
    // The state and button switch before the send; the status icon follows only a direct send, not
    // a queued one.
    m_nServoState = m_nServoState ? 0 : 1;
    ShowServoButton();
    const ModbusFrame frame = BuildWriteFrame(TuningItem::Servo, m_nServoState);
    if (SendOrQueue(frame, m_nAxisMode, Action::Servo) == SendResult::Sent)
        SetServoStatusIcon(m_nServoState != 0);
}

void CDebugView::OnPidSave()
{
    // The save value depends on the drive model group, read again here.
    const ModbusFrame frame = BuildWriteFrame(TuningItem::PidSave, tools::PidSaveValue(g_DriveModelGroup.load()));
    SendOrQueue(frame, m_nAxisMode, Action::PidSave);
}

void CDebugView::OnPidRefresh() {}

void CDebugView::OnAxisSelChange(int index)
{
    // Out-of-range indexes, e.g. -1 when the combo has no selection, leave the axis mode
    // unchanged.
    if (index >= 0 && index <= 2)
        m_nAxisMode = index;
}

void ResetDebugViewGlobals()
{
    std::lock_guard<std::mutex> lock(g_servoIconMutex);
    g_servoIconOn = false;  // the icon's handler belongs to the frame
}
