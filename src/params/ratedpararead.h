#pragma once
// The setup wizard's last page "额定参数配置": the motor's rated speed and rated current that the
// oscilloscope scales with, and the read that fetches both from the drive (0x03 of registers 1 and
// 5, on the two-axis drive 0x2000/0x3000 and 0x2002/0x3002). Its button stays disabled.
#include "link/linksession.h"
#include "link/portworkers.h"
#include <QString>
#include <QWizardPage>

class QLineEdit;
class QPushButton;

// What a rated read gave: whether it ran to the end and the texts for the two edits (empty when
// that value was not read).
struct RatedReadResult {
    bool completed = false;
    QString speedText;
    QString currentText;
};

// Reads the rated values over the serial link with the current station and model group, on the
// calling thread (a worker: it waits on the port), writing its lines to output tab 2. A register
// counts as read only when its reply matched. Leaves g_ExchangeRunning at 0 on every path that sent
// a frame (the line given back), and g_QuietWriteErrors at 1.
RatedReadResult ReadRatedParams();

// "%d" of a rated speed and "%f" of a rated current, as the page shows them.
QString RatedSpeedText(int speed);
QString RatedCurrentText(double current);

class CRatedParaRead : public QWizardPage {
    Q_OBJECT
public:
    explicit CRatedParaRead(QWidget* parent = nullptr);
    ~CRatedParaRead() override;

    // Shows the values current when the page is first reached.
    void initializePage() override;
    // The read button's handler: the read on a worker holding the port, the edits when it ends.
    // Refused under the busy rule. The button is disabled, so nothing reaches it from the page.
    void OnReadRatedParams();

    QLineEdit* SpeedEdit() const { return m_editSpeed; }
    QLineEdit* CurrentEdit() const { return m_editCurrent; }
    QPushButton* ReadButton() const { return m_btnRead; }

private:
    void ShowResult(const RatedReadResult& result);

    QString m_strSpeed;
    QString m_strCurrent;
    QLineEdit* m_editSpeed = nullptr;
    QLineEdit* m_editCurrent = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_bInitialised = false;
    CPortWorker m_worker;
};
