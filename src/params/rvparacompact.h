#pragma once
// The compare and default dialog "参数对比/默认参数": the engineer picks a motor, then compares the
// editor's list with that motor's defaults or writes them to the drive. The dialog only picks the
// code (g_DefaultMotorCode) and asks for the work; the frame passes the requests to the editor.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;
class QTableWidget;

class CRVParaCompact : public QDialog {
    Q_OBJECT
public:
    explicit CRVParaCompact(QWidget* parent = nullptr);

    // The motor codes of the compare list's rows (69) and of the default list's rows (60).
    static const QStringList& CompareCodes();
    static const QStringList& DefaultCodes();
    // The motor model shown in the default list's row (0-based).
    static QString DefaultModelName(int row);

    // "开始对比": the first selected row of the compare list becomes g_DefaultMotorCode, the dialog
    // closes (accepted) and compareRequested follows. No selection: "请选择项目！！", nothing else.
    void OnCompare();
    // "调默认": the first selected row of the default list gives g_DefaultMotorCode and
    // writeDefaultsRequested follows; the dialog stays open. No selection: as OnCompare.
    void OnDefault();

    QTableWidget* CompareList() const { return m_pCompareList; }
    QTableWidget* DefaultList() const { return m_pDefaultList; }
    QComboBox* EncoderCombo() const { return m_pEncoder; }
    QPushButton* CompareButton() const { return m_pCompareButton; }
    QPushButton* DefaultButton() const { return m_pDefaultButton; }
    QPushButton* CancelButton() const { return m_pCancelButton; }

signals:
    // Compare the list with g_DefaultMotorCode's defaults (emitted once the dialog is accepted).
    // Whoever takes it posts the request to the editor, so it runs after the dialog.
    void compareRequested();
    // Write g_DefaultMotorCode's defaults to the drive; the dialog stays open.
    void writeDefaultsRequested();

private:
    // The first selected row, or -1.
    static int FirstSelectedRow(const QTableWidget* list);

    QTableWidget* m_pCompareList = nullptr;
    QTableWidget* m_pDefaultList = nullptr;
    QComboBox* m_pEncoder = nullptr;
    QPushButton* m_pCompareButton = nullptr;
    QPushButton* m_pDefaultButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
};
