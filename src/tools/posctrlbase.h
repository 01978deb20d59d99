#pragma once
// What the position control view and the internal position control view share: the write of one
// edit's value to its register (on the GUI thread, one bounded exchange), the read-all of every
// edit on a port worker with its progress shown, and the mark that a position control view exists.
#include "core/programstate.h"
#include "core/view.h"
#include "link/linksession.h"
#include "link/portworkers.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class QLineEdit;
class QProgressBar;

class CPosCtrlBase : public CView {
    Q_OBJECT
public:
    // Stops and joins the read-all; the last position control view to go clears g_PosCtrlActive.
    ~CPosCtrlBase() override;

    // Reads every edit's register from the drive, in the view's order, on a worker.
    void OnReadAll();
    // Stops the read-all and returns when its worker has ended.
    void StopWorkers() override;
    // The read-all's worker runs.
    bool IsReading() const { return m_reader.Running(); }
    // The read-all's progress bar (hidden while no read-all runs).
    QProgressBar* ReadProgress() const { return m_pProgress; }

    // The text of an edit whose read failed.
    static QString FailedReadText() { return QStringLiteral("******"); }
    // The pauses of a read: after the request, and after the value is shown.
    static constexpr int kReadPauseMs = 5;

signals:
    // Worker to view, queued: the text for read step `step` of run `run`.
    void fieldRead(int run, int step, QString text);
    void readAllEnded(int run);

protected:
    // Sets g_PosCtrlActive.
    explicit CPosCtrlBase(QWidget* parent = nullptr);

    // The write of the value typed into edit to reg: refused without a connected serial link ("未建立
    // 通讯连接！"); an empty edit does nothing; a value outside -32768..65535 (or no number) is
    // refused with "输入数据不在范围内，请重新输入！"; otherwise the 0x06 frame goes out, output
    // tab 2 says what was written and whether the drive echoed it.
    void WriteField(QLineEdit* edit, uint16_t reg);
    // The registers read-all reads, in order, each with the edit that shows it.
    virtual std::vector<std::pair<uint16_t, QLineEdit*>> ReadPlan() const = 0;
    // The progress bar, for the view's layout.
    QProgressBar* MakeReadProgress();

private:
    void OnFieldRead(int run, int step, const QString& text);
    void OnReadAllEnded(int run);
    // True when the link allows an exchange; says why not otherwise.
    bool LinkReady();

    CPortWorker m_reader{LineUser::PositionRead};
    std::atomic<bool> m_bCancel{false};
    int m_nRun = 0;
    std::vector<QLineEdit*> m_readEdits;  // the edits of the running read-all, by step (GUI thread)
    QProgressBar* m_pProgress = nullptr;
};

// The edit the Enter key was pressed in: edit id - 3 in the position control view (2..26), edit
// id - 1 in the internal position control view (1..24). And the selected motion path (1..32; 0 at
// start, nothing sets it).
extern std::atomic<int> g_PosCtrlFieldIndex;
extern std::atomic<int> g_InnerPosFieldIndex;
extern std::atomic<int> g_InnerPosPath;

// Puts the globals declared here back to their start values.
void ResetPosCtrlGlobals();
