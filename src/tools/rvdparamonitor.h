#pragma once
// The D-parameter monitor ("D参数检测器"): a modal dialog that shows one live value of the drive, a
// D-parameter chosen from a list or any register typed as one to four hexadecimal digits, read
// over and over with 0x03 by a poll worker. It shares the monitor view's busy flag.
#include "core/programstate.h"
#include "tools/polldialog.h"

#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CRVDParaMonitor : public CPollDialog {
    Q_OBJECT
public:
    explicit CRVDParaMonitor(QWidget* parent = nullptr);
    // Stops and joins the worker.
    ~CRVDParaMonitor() override;

    void OnStart() override;
    QString ValueText() const;
    // The register the current (or last) run reads; -1 before the first.
    int ReadRegisterAddress() const { return m_nRegister; }

    // Pauses of the poll loop, after the send and after the display.
    static constexpr int kReadPauseMs = 10;
    static constexpr int kShowPauseMs = 10;

signals:
    // Worker to dialog, queued: the text of one read ("%d", or "----" for a failed read).
    void valueRead(int run, QString text);


private:
    // The register the radio buttons choose; nullopt (after the format box) for a bad address.
    std::optional<uint16_t> ChosenRegister();
    void MonitorThread(int run);
    void OnValueRead(int run, const QString& text);

    // Built once per start; only the worker reads it while it runs.
    LinkRequest m_request;
    int m_nRegister = -1;
    int m_nQuietBefore = 0;  // the quiet-write-errors mark before the run, put back when it ends

    QRadioButton* m_pUseItem = nullptr;
    QRadioButton* m_pUseAddress = nullptr;
    QComboBox* m_pItem = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLabel* m_pValue = nullptr;
};
