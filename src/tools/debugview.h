#pragma once
// The tuning view of the debug pane: loop gains, the speed command, servo on/off and a single
// register written to the drive at once. Nothing is read back. While another worker owns the
// serial port the frames are handed to it through g_QueuedFrame.
#include "link/linksession.h"
#include "tools/toolframes.h"

#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

// The servo icon of the status bar. The main frame installs the handler; until then the state is
// only kept.
void SetServoStatusIcon(bool on);
bool ServoStatusIconOn();
void SetServoStatusIconHandler(std::function<void(bool on)> handler);

class CDebugView : public QWidget {
    Q_OBJECT
public:
    // Timer ids as the handlers know them.
    static constexpr int kSliderSendTimer = 5;  // the deferred slider send
    static constexpr int kServoLockTimer = 6;   // the lockout after a servo command

    // Builds the form and runs OnInitialUpdate.
    explicit CDebugView(QWidget* parent = nullptr);
    ~CDebugView() override;

    // Drops queued frames, applies the ranges and initial values of the drive model of now, axis A,
    // no slider send waiting, value "0".
    void OnInitialUpdate();
    // The drive model changed (setup wizard, settings): applies its ranges and initial values.
    // Writes nothing.
    void OnDriveModelChanged();

    // Handlers, as the controls call them.
    void OnServoOnOff();
    void OnDownload();
    void OnPidSave();
    void OnPidRefresh();
    void OnAxisSelChange(int index);
    // A user action on a slider (position already moved).
    void OnHScroll(QSlider* slider);
    void OnTimer(int id);
    // Return in an edit.
    void OnEditReturn(QLineEdit* edit);

    // State.
    bool ServoOn() const { return m_nServoState != 0; }
    int AxisMode() const { return m_nAxisMode; }
    int AppliedGroup() const { return m_nGroup; }  // the group whose ranges are in force
    bool SliderSendWaiting() const { return !m_bSliderSendFree; }
    bool ServoLocked() const { return !m_bServoFree; }
    int SpeedMinimum() const { return m_nSpeedMin; }
    int SpeedMaximum() const { return m_nSpeedMax; }

    // Test seams: the pauses around sends (default: sleep on the GUI thread), and the timers.
    using Sleeper = std::function<void(int ms)>;
    void SetSleeper(Sleeper sleeper);
    void SetTimerIntervals(int sliderSendMs, int servoLockMs);

    enum class Action { Slider, Servo, Enter, PidSave, Download };
    // first: before the decision, also when the frame is queued; before and after: around a direct send.
    using Pauses = LinkSession::Pauses;
    static Pauses PausesFor(Action action, int axisMode);

private:
    enum class SendResult { Refused, Queued, Sent };
    struct Pair {
        tools::TuningItem item;
        QLineEdit* edit;
        QSlider* slider;
    };
    struct PendingWrite {
        ModbusFrame frame;
        int axisMode = 0;
    };

    void BuildForm();
    void ApplyModel(int group);
    void ShowServoButton();
    const Pair* PairOfSlider(const QSlider* slider) const;
    const Pair* PairOfEdit(const QLineEdit* edit) const;
    ModbusFrame BuildWriteFrame(tools::TuningItem item, int value) const;
    bool LinkReady(bool tell) const;
    SendResult SendOrQueue(const ModbusFrame& frame, int axisMode, Action action);
    void Pause(int ms);
    void RememberSliderWrite(const ModbusFrame& frame);
    void ForgetSliderWrite(const ModbusFrame& frame);
    void StartSliderSend();
    void OnSpeedMaxReturn();

    std::vector<Pair> m_pairs;
    QComboBox* m_pAxis = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLineEdit* m_pValue = nullptr;
    QLineEdit* m_pSpeedMin = nullptr;
    QLineEdit* m_pSpeedMax = nullptr;
    QLineEdit* m_pSpeedValue = nullptr;
    QSlider* m_pSpeedSlider = nullptr;
    QPushButton* m_pServo = nullptr;
    QPushButton* m_pDownload = nullptr;
    QPushButton* m_pPidSave = nullptr;
    QPushButton* m_pPidRefresh = nullptr;
    QTimer* m_pSliderTimer = nullptr;
    QTimer* m_pServoTimer = nullptr;

    int m_nGroup = 0;
    int m_nAxisMode = 0;
    int m_nSpeedMin = -tools::kSpeedDefaultMax;
    int m_nSpeedMax = tools::kSpeedDefaultMax;
    bool m_bSliderSendFree = true;
    bool m_bServoFree = true;
    int m_nServoState = 0;
    int m_nSliderSendMs = 500;
    int m_nServoLockMs = 1200;
    std::vector<PendingWrite> m_sliderWrites;  // slider frames not sent yet, the latest per target
    Sleeper m_sleeper;
};

// Puts the globals declared here back to their start values: the servo status icon's state.
void ResetDebugViewGlobals();
