#pragma once
// "平滑滤波": the scope's moving-average filter per channel (on/off and window 1..100) and the
// "冗余提示" option; OK puts them into effect and stores them in the settings table.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class CRVSmoothFilter : public QDialog {
    Q_OBJECT
public:
    explicit CRVSmoothFilter(QWidget* parent = nullptr);

    // OK (and Enter): the controls into g_SmoothFilter and g_LogCheckErrors, then rows 19..26 and
    // 47 in one write. The dialog closes when the rows were written; otherwise the write's box was
    // shown and it stays open with the values already in effect. Returns true when written.
    bool SaveSettings();

    // Channel ch is 0..3.
    QCheckBox* ChannelCheck(int ch) const { return m_pCheck[ch]; }
    QSlider* Trackbar(int ch) const { return m_pTrackbar[ch]; }
    QLabel* ValueLabel(int ch) const { return m_pValue[ch]; }
    QCheckBox* LogCheck() const { return m_pLogCheck; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

protected:
    // Escape never closes the dialog; Enter saves as OK does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnHScroll();

    QCheckBox* m_pCheck[4] = {};
    QSlider* m_pTrackbar[4] = {};
    QLabel* m_pValue[4] = {};
    QCheckBox* m_pLogCheck = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
