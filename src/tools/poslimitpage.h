#pragma once
// The setup wizard's third page "位置限幅": the motor's forward and reverse rotation limits in
// pulses. The edits take digits only; the "设置" button is disabled, and nothing typed is read,
// kept or sent.
#include <QWizardPage>

class QLineEdit;
class QPushButton;

class CPosLimitPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CPosLimitPage(QWidget* parent = nullptr);

    QLineEdit* ForwardEdit() const { return m_editForward; }
    QLineEdit* ReverseEdit() const { return m_editReverse; }
    QPushButton* SetButton() const { return m_btnSet; }

private:
    QLineEdit* m_editForward = nullptr;
    QLineEdit* m_editReverse = nullptr;
    QPushButton* m_btnSet = nullptr;
};
