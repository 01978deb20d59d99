#pragma once
// The trigger settings dialog ("触发设置"): mode, source, value, delay and edge in one form.
// Nothing opens it, and nothing reads what it shows.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

constexpr int IDD_TRIGGER_SET = 381;
constexpr int IDC_TRIGGER_SET_VALUE = 1029;
constexpr int IDC_TRIGGER_SET_SOURCE = 1030;
constexpr int IDC_TRIGGER_SET_DELAY = 1031;
constexpr int IDC_TRIGGER_SET_MODE = 1032;
constexpr int IDC_TRIGGER_SET_EDGE = 1033;

class CTriggerSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTriggerSetDlg(QWidget* pParent = nullptr);
    ~CTriggerSetDlg() override;

    // Fills the lists in their given order, selects each one's first entry and empties the edit.
    void OnInitDialog();

    QComboBox* m_comboTriggerMode = nullptr;
    QComboBox* m_comboTriggerSource = nullptr;
    QLineEdit* m_editTriggerValue = nullptr;
    QComboBox* m_comboTriggerDelay = nullptr;
    QComboBox* m_comboTriggerEdge = nullptr;
    QPushButton* m_btnConfirm = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
