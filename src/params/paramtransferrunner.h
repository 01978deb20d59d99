#pragma once
// Runs parameter transfers for one parameter list: starts the worker on entries taken from the
// list's model, puts the values a read delivers into the model and stops and joins the worker.
// Lives on the GUI thread; needs no window.
#include "params/paramlistmodel.h"
#include "params/paramtransfer.h"

#include "link/portworkers.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class CView;

class CParamTransferRunner : public QObject {
    Q_OBJECT
public:
    // The runner takes the values of its own reads (queued, with their job). With a view (the view
    // that shows model) it takes a value only while that view is the current work view; without
    // one, whenever its read runs.
    explicit CParamTransferRunner(CParamListModel* model, CView* view = nullptr, QObject* parent = nullptr);
    // Stops and joins a running worker.
    ~CParamTransferRunner() override;

    // The link state a transfer starts from: entry 0, the function code of kind, no reply pending,
    // no bad replies counted (and for a write, bad echoes counted even after a monitor).
    static void PrepareLinkState(ParamTransferKind kind);
    // Claims the line for the transfer (g_ExchangeRunning) and starts the worker on entries (the
    // link state prepared); the worker writes leadLine (when given) to output tab 2 first. False
    // while an earlier transfer is still meant to run, or when the thread cannot be created (the
    // line is given back then).
    bool Start(ParamTransferKind kind, std::vector<ParamEntry> entries, uint8_t station, double startPauseSeconds,
               const QString& leadLine = {});
    // Waits up to timeoutMs for a previous worker to end and joins it; false when it does not end.
    bool EndPrevious(int timeoutMs);
    // Tells the worker to stop while it runs (g_ExchangeRunning cleared) and joins it (waiting up to
    // timeoutMs). A read's values that have not been delivered yet are dropped.
    void Stop(int timeoutMs);

    // True while the worker has not ended.
    bool Running() const;
    // The entries of the last transfer (nullptr before the first).
    std::shared_ptr<const ParamTransferJob> LastJob() const { return m_job; }

    // A value read for entry entryIndex of the job numbered job: taken into the entry's row while job is this
    // runner's read and runs, and its view, if it has one, is the current work view; dropped
    // otherwise.
    void DeliverValue(unsigned job, int value, int entryIndex);

signals:
    // The worker has ended (GUI thread), however it ended.
    void finished();

private:
    void OnWorkerFinished();

    QPointer<CParamListModel> m_model;
    const bool m_hasView;
    QPointer<CView> m_view;
    std::shared_ptr<ParamTransferJob> m_job;
    unsigned m_jobId = 0;      // the number of m_job: values carry the number of their job
    unsigned m_jobSerial = 0;
    CPortWorker m_worker;
    bool m_readActive = false;
};
