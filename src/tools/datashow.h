#pragma once
// The older monitor view: four live D-parameter values, each chosen from a list, polled with 0x03
// by a poll worker under the monitor's busy flag, started and stopped by two buttons. No I/O lamps.
#include "core/programstate.h"
#include "core/view.h"
#include "tools/pollworker.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

// The pause on the GUI thread between the busy flag being set and the worker's start. Tests
// shorten it.
extern std::atomic<int> g_DataShowStartPauseMs;  // 200

class CDataShow : public CView {
    Q_OBJECT
public:
    // Makes this the work-view kind 4, sets the error limit to 50 and clears the monitor's flag.
    explicit CDataShow(QWidget* parent = nullptr);
    // Stops and joins the worker; the monitor's flag ends cleared.
    ~CDataShow() override;

    // Fills the item lists for the drive-model group of now; row i selects item i.
    void OnInitialUpdate() override;
    // Stops the worker and returns when it has ended.
    void StopWorkers() override;

    // The buttons: ID_START "开始刷新", ID_STOP "停止刷新".
    static constexpr int ID_START = 20055;
    static constexpr int ID_STOP = 20056;
    void OnStartStop(int id);

    // State for tests.
    bool IsWorkerRunning() const { return m_worker.IsRunning(); }
    QString ValueText(int row) const;  // row 0..3
    // The register row 0..3 reads in the current (or last) run; -1 before the first.
    int RowRegister(int row) const { return row >= 0 && row < 4 ? m_nRegAddr[row] : -1; }

    // The pause between a request and its reply's read.
    static constexpr int kRequestPauseMs = 15;

signals:
    // Worker to view, queued: the text of one read of row 0..3 ("%d", or "----" for a failed read).
    void valueRead(int run, int row, QString text);

private:
    void OnStart();
    void OnStop();
    void MonitorThread(int run);
    void OnValueRead(int run, int row, const QString& text);

    CPollWorker m_worker{LineUser::Monitor};

    // Set on the GUI thread before the worker starts; only the worker reads them while it runs.
    std::array<int, 4> m_nRegAddr{-1, -1, -1, -1};
    uint8_t m_nStation = 1;
    int m_nQuietBefore = 0;  // the quiet-write-errors mark before the run, put back when it ends

    int m_nGroup = 0;  // the group the item lists were filled for
    QComboBox* m_pItem[4] = {};
    QLabel* m_pValue[4] = {};
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pStop = nullptr;
};

// Puts the globals declared here back to their start values.
void ResetDataShowGlobals();
