#pragma once
// The debug-curve view (view id 610): the settings of a square-wave test signal (axis, wave type,
// target, frequency, amplitude, acceleration/deceleration time), a drawing area and a channel and
// signal list. It keeps the values in its controls; nothing is sent to the drive.
#include "core/view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTableWidget;

class CDebugCurveView : public CView {
    Q_OBJECT
public:
    explicit CDebugCurveView(QWidget* parent = nullptr);

    // The list's columns, the combo selections, the edit texts and the slider settings.
    void OnInitialUpdate() override;

    // A slider moved: its edit shows the position.
    void OnHScroll(QSlider* slider);
    // Return in an edit: the range check of that edit, and for amplitude and acceleration the
    // slider follows a value in range.
    void OnEditReturn(QLineEdit* edit);
    // "配置".
    void OnConfigure();

    // Ranges of the edits: frequency below kFrequencyLimit, the others up to their slider's end.
    static constexpr int kFrequencyLimit = 100;
    static constexpr int kAmplitudeMax = 3000;
    static constexpr int kAccelerationMax = 5000;

private:
    QComboBox* m_pMode = nullptr;
    QComboBox* m_pType = nullptr;
    QComboBox* m_pTarget = nullptr;
    QLineEdit* m_pFrequency = nullptr;
    QLineEdit* m_pAmplitude = nullptr;
    QSlider* m_pAmplitudeSlider = nullptr;
    QLineEdit* m_pAcceleration = nullptr;
    QSlider* m_pAccelerationSlider = nullptr;
    QPushButton* m_pConfigure = nullptr;
    QLabel* m_pDrawing = nullptr;
    QTableWidget* m_pSignals = nullptr;
};
