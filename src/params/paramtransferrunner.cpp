#include "params/paramtransferrunner.h"

#include "platform/handoff.h"

#include "core/programstate.h"
#include "core/view.h"
#include "link/linksession.h"

CParamTransferRunner::CParamTransferRunner(CParamListModel* model, CView* view, QObject* parent)
    : QObject(parent), m_model(model), m_hasView(view != nullptr), m_view(view), m_worker(LineUser::Transfer)
{
}

CParamTransferRunner::~CParamTransferRunner() { Stop(3000); }

bool CParamTransferRunner::Running() const { return m_worker.Running(); }

bool CParamTransferRunner::EndPrevious(int timeoutMs) { return m_worker.Wait(timeoutMs); }

void CParamTransferRunner::Stop(int timeoutMs)
{
    m_readActive = false;
    // The worker touches only its job and the link; one that does not end in time is joined later.
    m_worker.Stop(timeoutMs);
}

void CParamTransferRunner::PrepareLinkState(ParamTransferKind kind)
{
    LinkSession& link = LinkSession::Instance();
    link.StartEntries(kind == ParamTransferKind::Write ? 0x06 : 0x03);
    link.ForgetBadReplies();
    // A monitor may have left its quiet flag set: a write counts its bad echoes.
    if (kind == ParamTransferKind::Write)
        link.SetQuietWrites(false);
}

bool CParamTransferRunner::Start(ParamTransferKind kind, std::vector<ParamEntry> entries, uint8_t station,
                                 double startPauseSeconds, const QString& leadLine)
{
    auto job = std::make_shared<ParamTransferJob>();
    job->kind = kind;
    job->entries = std::move(entries);
    job->station = station;
    job->startPauseSeconds = startPauseSeconds;
    job->leadLine = leadLine;
    // A read's values come to this runner queued, each with the job it belongs to (the worker
    // never waits for the list): a value of an earlier job is dropped.
    QPointer<CParamTransferRunner> self(this);
    const unsigned jobId = ++m_jobSerial;
    job->onValue = [self, jobId](int entryIndex, int value) {
        platform::HandOffScope handOff;
        QMetaObject::invokeMethod(
            self.data(), [self, jobId, entryIndex, value] {
                if (self)
                    self->DeliverValue(jobId, value, entryIndex);
            },
            Qt::QueuedConnection);
    };
    if (!m_worker.Start([job] { ParamTransferThread(*job); }, [this] { OnWorkerFinished(); }))
        return false;
    m_job = job;
    m_jobId = jobId;
    m_readActive = kind == ParamTransferKind::Read;
    return true;
}

void CParamTransferRunner::OnWorkerFinished()
{
    m_readActive = false;
    m_worker.Wait(0);  // it has returned: join it
    emit finished();
}

void CParamTransferRunner::DeliverValue(unsigned job, int value, int entryIndex)
{
    if (!m_readActive || !m_job || m_jobId != job || m_job->kind != ParamTransferKind::Read || !m_model)
        return;
    // Read for the current work view or dropped.
    if (m_hasView && (!m_view || !m_view->IsWorkView()))
        return;
    if (entryIndex < 0 || entryIndex >= static_cast<int>(m_job->entries.size()))
        return;
    m_model->SetReadValue(m_job->entries[static_cast<size_t>(entryIndex)].row, value);
}
