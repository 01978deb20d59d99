#pragma once
// A modal dialog that polls the drive with a poll worker: its help box, its "开始监测" / "暂停监测" /
// "完成" row, the pause of its own worker, "完成" refused while monitoring, and the stop and join as
// it closes.
#include "tools/pollworker.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>

class QGroupBox;
class QHBoxLayout;
class QPushButton;

class CPollDialog : public QDialog {
    Q_OBJECT
public:
    virtual void OnStart() = 0;  // "开始监测"
    void OnPause();              // "暂停监测": only this dialog's worker (the flag may be shared)
    void OnDone();               // "完成": refused while monitoring
    // Escape and the title bar's close: the worker is stopped and joined, then the dialog closes.
    void reject() override;

    // Monitoring: this dialog's worker runs and has not been told to stop.
    bool IsMonitoring() const { return m_worker.IsRunning() && !m_worker.StopRequested(); }
    bool IsWorkerRunning() const { return m_worker.IsRunning(); }

protected:
    // user: who the worker holds the line for; stopLine: the output line of a pause.
    CPollDialog(LineUser user, QString stopLine, QWidget* parent);
    // The button row, right-aligned, its buttons wired.
    QHBoxLayout* MakeButtonRow();
    // The help box: the information icon beside the texts, one label each (word-wrapped if wrap).
    QGroupBox* MakeHelpBox(const QStringList& texts, bool wrap);

    // Subclasses stop it in their destructor, before the members its body reads go.
    CPollWorker m_worker;

private:
    QString m_stopLine;
};
