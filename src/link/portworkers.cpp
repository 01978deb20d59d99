#include "link/portworkers.h"

#include "core/programstate.h"
#include "link/ethernetlink.h"
#include "platform/clock.h"
#include "platform/ui/uibridge.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <chrono>
#include <thread>

// ---- Port users ---------------------------------------------------------------------------------------

namespace {
std::atomic<int> g_portLeases{0};
}

CPortLease::CPortLease() { g_portLeases.fetch_add(1); }
CPortLease::~CPortLease() { g_portLeases.fetch_sub(1); }
int PortLeaseCount() { return g_portLeases.load(); }

bool StopPortWorkers(int timeoutMs)
{
    ClearBusyFlags();
    g_IoMonitorRunning = 0;
    g_EthernetConnecting = 0;
    const bool gui = ui::IsGuiThread() && QCoreApplication::instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_portLeases.load() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A worker may be waiting for the GUI thread (a message box): keep the events going.
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- The worker ------------------------------------------------------------------------------------

CPortWorker::CPortWorker(std::atomic<int>& busyFlag) : m_flag(busyFlag) {}

CPortWorker::~CPortWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->ownerAlive = false;
    }
    if (!Stop(kJoinGuardMs) && m_thread.joinable())
        m_thread.join();  // past the guard: a body that hangs is a fault, not a reason to let go
}

bool CPortWorker::Start(std::function<void()> body, std::function<void()> onFinished)
{
    // One told to stop is waited for; one still meant to run is not replaced.
    if (Running() && (m_flag != 0 || !Wait(kJoinGuardMs)))
        return false;
    if (m_thread.joinable())
        m_thread.join();
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->running = true;
        serial = ++m_state->serial;
    }
    m_flag = 1;
    std::shared_ptr<State> state = m_state;
    // The lease is taken here, so a stop of every port worker made right after this start waits
    // for this one too; the thread gives it back when the body returns.
    auto lease = std::make_shared<CPortLease>();
    try {
        m_thread = std::thread([state, serial, lease, body = std::move(body), onFinished = std::move(onFinished)]() mutable {
            platform::UseFineTimerSlack();
            body();
            lease.reset();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->running = false;
            }
            state->ended.notify_all();
            if (onFinished)
                ui::RunOnGuiThread([state, serial, onFinished] {
                    bool current = false;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        current = state->ownerAlive && state->serial == serial;
                    }
                    if (current)
                        onFinished();
                });
        });
        lease.reset();  // the thread holds it now
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->running = false;
        }
        m_flag = 0;
        return false;
    }
    return true;
}

bool CPortWorker::Running() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

bool CPortWorker::Wait(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (!m_state->ended.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                     [this] { return !m_state->running; }))
            return false;
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool CPortWorker::Stop(int timeoutMs)
{
    if (Running())
        m_flag = 0;
    return Wait(timeoutMs);
}

// ---- Waits -------------------------------------------------------------------------------------------

void BusyWait(double seconds)
{
    if (!(seconds > 0))
        return;
    platform::ClockSleepFor(std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9 + 0.5)));
}
