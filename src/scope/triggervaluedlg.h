#pragma once
// The trigger value dialog ("触发值"): asks for the scope's trigger value, -6000..6000.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

constexpr int IDD_TRIGGER_VALUE = 383;
constexpr int IDC_TRIGGER_VALUE_EDIT = 1017;
constexpr int IDC_BUTTON_CONFIRM = 1027;
constexpr int IDC_BUTTON_CANCEL = 1028;

constexpr int TRIGGER_VALUE_MIN = -6000;
constexpr int TRIGGER_VALUE_MAX = 6000;

class CTriggerValueDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTriggerValueDlg(QWidget* pParent = nullptr);
    ~CTriggerValueDlg() override;

    // The edit shows the trigger value in effect.
    void OnInitDialog();
    // 确定: takes the value and closes when it is in range.
    void OnButtonConfirm();
    // 取消: closes, takes nothing.
    void OnButtonCancel();

    // Takes the edit's number: in range it becomes g_TriggerValue and the scope settings pane is
    // asked (queued) to store it; out of range the box says so and nothing changes. True when taken.
    bool TakeValue();

    QLineEdit* ValueEdit() const { return m_editValue; }
    QPushButton* ConfirmButton() const { return m_btnConfirm; }
    QPushButton* CancelButton() const { return m_btnCancel; }

protected:
    // Escape never closes the dialog; Enter takes the value wherever the focus is and, when it
    // was taken, closes the dialog as the focused button would (取消 with Cancel, else OK).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool PreTranslateKey(QKeyEvent* event);

    QLineEdit* m_editValue = nullptr;
    QPushButton* m_btnConfirm = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
