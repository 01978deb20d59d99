#pragma once
// The monitor view (view id 600): four live D-parameter values chosen from lists, and the drive's
// eight inputs and four outputs as lamps, polled by a worker thread over the serial link.
#include "core/programstate.h"
#include "core/view.h"
#include "tools/pollworker.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

class CLamp;
class QComboBox;
class QLabel;
class QPushButton;

// Pauses on the GUI thread: after the view is built, and before the worker starts. Tests shorten them.
extern std::atomic<int> g_MonitorViewCreatePauseMs;  // 1500
extern std::atomic<int> g_MonitorStartPauseMs;       // 1000

class CDataShowViewDlg : public CView {
    Q_OBJECT
public:
    // Clears the exchange, scope and monitor flags, makes this the work-view kind 4, sets the error
    // limit to 50 and the I/O values to 0, then pauses.
    explicit CDataShowViewDlg(QWidget* parent = nullptr);
    // Stops and joins the worker; clears the busy flags and the quiet-write mark.
    ~CDataShowViewDlg() override;

    // Fills the item lists for the drive-model group of now, with the initial selections.
    void OnInitialUpdate() override;
    // Stops the worker and returns when it has ended.
    void StopWorkers() override;

    // The "Start Refresh" / "Stop Refresh" button.
    void OnRefresh();

    // State for the frame and tests.
    bool IsRefreshing() const { return m_nRefresh != 0; }  // the button reads "Stop Refresh"
    bool IsWorkerRunning() const;                          // a worker thread exists and has not ended
    QString ValueText(int row) const;                      // row 0..3
    bool InputLit(int index) const;                        // 0..7
    bool OutputLit(int index) const;                       // 0..3
    bool InputsFailing() const;                            // the latest input read failed
    bool OutputsFailing() const;                           // the latest output read failed
    // The register row 0..3 reads in the current (or last) refresh run.
    int RowRegister(int row) const { return row >= 0 && row < 4 ? m_nRegAddr[row] : -1; }

    // The text of a value whose read failed.
    static QString FailedValueText() { return tools::FailedReadText(); }

signals:
    // Worker to view, queued, carrying the data. run tells the refresh runs apart.
    // inputs and outputs are the bits of the last good replies; a failed flag says the latest
    // read of that port failed.
    void valueRead(int run, int row, QString text);
    void lampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed);
    void workerEnded(int run, int end);  // CPollWorker::RunEnd

private:
    void MonitorThread(int run);

    void OnValueRead(int run, int row, const QString& text);
    void OnLampsRead(int run, int inputs, int outputs, bool inputsFailed, bool outputsFailed);
    void OnWorkerEnded(int run, int end);
    void ShowRefreshButton();

    CPollWorker m_worker{LineUser::Monitor};

    // Set on the GUI thread before the worker starts; only the worker uses them while it runs.
    std::array<int, 4> m_nRegAddr{-1, -1, -1, -1};
    uint8_t m_nStation = 1;
    int m_nGroup = 0;  // the group the item lists were filled for

    int m_nRefresh = 0;
    std::array<int, 4> m_nItemIndex{0, 2, 4, 10};

    QComboBox* m_pItem[4] = {};
    QLabel* m_pValue[4] = {};
    CLamp* m_pInput[8] = {};
    CLamp* m_pOutput[4] = {};
    QPushButton* m_pRefresh = nullptr;
};

// Puts the globals declared here back to their start values: the monitor view's pauses.
void ResetMonitorViewGlobals();
