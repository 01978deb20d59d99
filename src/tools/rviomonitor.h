#pragma once
// The I/O monitor ("I/O监测器"): a modal dialog that shows the drive's eight digital inputs and four
// digital outputs as lamps, read over and over with 0x02 and 0x01 by a poll worker.
#include "core/programstate.h"
#include "tools/polldialog.h"

#include <cstdint>

class CLamp;
class QPushButton;

class CRVIOMonitor : public CPollDialog {
    Q_OBJECT
public:
    // Sets the twelve I/O values to 0.
    explicit CRVIOMonitor(QWidget* parent = nullptr);
    // Stops and joins the worker.
    ~CRVIOMonitor() override;

    void OnStart() override;
    bool InputLit(int index) const;   // 0..7
    bool OutputLit(int index) const;  // 0..3
    bool InputsFailing() const;       // the latest input read failed
    bool OutputsFailing() const;      // the latest output read failed

    // The pause between each request and the read of its reply.
    static constexpr int kRequestPauseMs = 15;

signals:
    // Worker to dialog, queued: the bits of the last good replies, and which latest read failed.
    void lampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed);


private:
    void MonitorThread(int run);
    void OnLampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed);

    uint8_t m_nStation = 1;  // set before the worker starts; only the worker reads it while it runs

    CLamp* m_pInput[8] = {};
    CLamp* m_pOutput[4] = {};
};
