#include "params/paramtransferrunner.h"

#include "core/programstate.h"
#include "link/serialport.h"
#include "platform/ui/uibridge.h"

#include <chrono>
#include <system_error>

CParamTransferRunner::CParamTransferRunner(CParamListModel* model, bool takeLinkDeliveries, QObject* parent)
    : QObject(parent), m_model(model)
{
    // Queued: the worker never waits for the list.
    if (takeLinkDeliveries)
        connect(CLinkEvents::Instance(), &CLinkEvents::paramValueRead, this, &CParamTransferRunner::DeliverValue,
            Qt::QueuedConnection);
}

CParamTransferRunner::~CParamTransferRunner() { Stop(3000); }

bool CParamTransferRunner::Running() const { return m_thread.joinable() && m_job && !m_job->finished; }

bool CParamTransferRunner::WaitForWorker(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_job->finished && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_job->finished)
        return false;
    m_thread.join();
    return true;
}

bool CParamTransferRunner::EndPrevious(int timeoutMs) { return WaitForWorker(timeoutMs); }

void CParamTransferRunner::Stop(int timeoutMs)
{
    m_readActive = false;
    if (!m_thread.joinable())
        return;
    if (!m_job->finished)
        g_ExchangeRunning = 0;
    // The worker touches only its job and the link; one that does not end in time is let go.
    if (!WaitForWorker(timeoutMs))
        m_thread.detach();
}

void CParamTransferRunner::PrepareLinkState(ParamTransferKind kind)
{
    g_ParamEntryIndex = 0;
    g_LastFunctionCode = kind == ParamTransferKind::Write ? 0x06 : 0x03;
    g_ReplyPending = 0;
    g_ErrorCount = 0;
    // A monitor may have left its quiet flag set: a write counts its bad echoes.
    if (kind == ParamTransferKind::Write)
        g_QuietWriteErrors = 0;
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
    const unsigned serial = ++m_serial;
    auto self = std::make_shared<QPointer<CParamTransferRunner>>(this);
    job->onFinished = [self, serial] {
        ui::RunOnGuiThread([self, serial] {
            if (*self)
                (*self)->OnWorkerFinished(serial);
        });
    };
    m_job = job;
    m_readActive = kind == ParamTransferKind::Read;
    g_ExchangeRunning = 1;
    try {
        m_thread = std::thread([job] { ParamTransferThread(*job); });
    } catch (const std::system_error&) {
        g_ExchangeRunning = 0;
        m_readActive = false;
        return false;
    }
    return true;
}

void CParamTransferRunner::OnWorkerFinished(unsigned serial)
{
    if (serial != m_serial)
        return;
    m_readActive = false;
    if (m_thread.joinable())
        m_thread.join();  // it is returning
    emit finished();
}

void CParamTransferRunner::DeliverValue(int value, int entryIndex)
{
    if (!m_readActive || !m_job || m_job->kind != ParamTransferKind::Read || !m_model)
        return;
    if (entryIndex < 0 || entryIndex >= static_cast<int>(m_job->entries.size()))
        return;
    m_model->SetReadValue(m_job->entries[static_cast<size_t>(entryIndex)].row, value);
}
