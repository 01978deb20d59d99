#pragma once
// Helpers of the monitor and tuning tests: waits that run the GUI thread's events, request filters,
// and monitor runs against the drive simulator (started, polls waited for, stopped and joined).
#include "core/programstate.h"
#include "drivesim.h"
#include "link/linksession.h"
#include "link/linksettings.h"
#include "link/linkstate.h"
#include "link/portuse.h"
#include "tools/datashow.h"
#include "tools/datashowviewdlg.h"
#include "tools/polldialog.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace toolstest {

// Runs the GUI thread's events until pred holds or timeoutMs pass; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the GUI thread's events for ms milliseconds.
inline void RunEventsFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline sim::Bytes Frame(std::initializer_list<uint8_t> body) { return sim::WithCrc(sim::Bytes(body)); }

// The requests of one function code, in order.
inline std::vector<sim::Bytes> OfFunction(const std::vector<sim::Bytes>& requests, uint8_t fc)
{
    std::vector<sim::Bytes> out;
    for (const sim::Bytes& r : requests)
        if (r.size() > 1 && r[1] == fc)
            out.push_back(r);
    return out;
}

// Requests other than the monitor's polls (0x01, 0x02, 0x03).
inline std::vector<sim::Bytes> Writes(const std::vector<sim::Bytes>& requests)
{
    std::vector<sim::Bytes> out;
    for (const sim::Bytes& r : requests)
        if (r.size() > 1 && r[1] != 0x01 && r[1] != 0x02 && r[1] != 0x03)
            out.push_back(r);
    return out;
}

// ---- Monitor runs ----------------------------------------------------------------------------------

// The monitor view without its pauses (before its first poll and at its start), single-axis.
inline void MonitorViewWithoutPauses()
{
    g_MonitorViewCreatePauseMs = 0;
    g_MonitorStartPauseMs = 0;
    g_DriveModelGroup = 0;
}

// The monitor view's pauses back at their start values.
inline void MonitorViewPausesBack()
{
    g_MonitorViewCreatePauseMs = 1500;
    g_MonitorStartPauseMs = 1000;
}

// Notes every value the view shows, row by row, in order of arrival.
template <class View>
void RecordValues(View& view, std::vector<QString> (&shown)[4])
{
    QObject::connect(&view, &View::valueRead, &view, [&shown](int, int row, const QString& text) { shown[row].push_back(text); });
}

// Starts polling as the start button does; a view's worker runs then.
inline void StartPolling(CDataShow& view)
{
    view.OnStartStop(CDataShow::ID_START);
    ASSERT_TRUE(view.IsWorkerRunning());
}

inline void StartPolling(CDataShowViewDlg& view)
{
    ASSERT_FALSE(view.IsRefreshing());
    view.OnRefresh();
    ASSERT_TRUE(view.IsWorkerRunning());
}

inline void StartPolling(CPollDialog& dialog) { dialog.OnStart(); }

// Stops polling and joins the worker; false when it had not ended within timeoutMs.
inline bool StopAndJoin(CDataShow& view)
{
    view.OnStartStop(CDataShow::ID_STOP);
    view.StopWorkers();
    QCoreApplication::processEvents();
    return true;
}

inline bool StopAndJoin(CDataShowViewDlg& view)
{
    if (view.IsRefreshing())
        view.OnRefresh();
    view.StopWorkers();
    QCoreApplication::processEvents();
    return true;
}

inline bool StopAndJoin(CPollDialog& dialog, int timeoutMs = 5000)
{
    dialog.OnPause();
    return WaitUntil([&dialog] { return !dialog.IsWorkerRunning(); }, timeoutMs);
}

// One monitor run: started, the GUI thread's events run until polled holds (at most timeoutMs),
// stopped and joined. False when polled never held or the worker did not end; it is stopped anyway.
template <class Monitor>
bool PollUntil(Monitor& monitor, const std::function<bool()>& polled, int timeoutMs = 5000)
{
    StartPolling(monitor);
    const bool seen = WaitUntil(polled, timeoutMs);
    return StopAndJoin(monitor) && seen;
}

// One monitor run until the drive has taken count requests (its thread waits, no events run).
template <class Monitor>
bool PollForRequests(Monitor& monitor, sim::DriveSim& drive, size_t count, int timeoutMs = 5000)
{
    StartPolling(monitor);
    const bool seen = drive.WaitForRequests(count, timeoutMs);
    return StopAndJoin(monitor) && seen;
}

// The most port leases held at once while it watches, from a thread of its own.
class LeaseWatch {
public:
    LeaseWatch()
        : m_thread([this] {
              while (m_watching) {
                  m_most = std::max(m_most.load(), PortLeaseCount());
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~LeaseWatch() { Stop(); }
    LeaseWatch(const LeaseWatch&) = delete;
    LeaseWatch& operator=(const LeaseWatch&) = delete;

    // Ends the watch; the most leases seen at once.
    int Stop()
    {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_most;
    }

private:
    std::atomic<bool> m_watching{true};
    std::atomic<int> m_most{0};
    std::thread m_thread;
};

// A monitor whose worker has ended: the port let go, the monitor's flag and the quiet-write-errors
// mark cleared.
inline void ExpectMonitorEnded()
{
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_QuietWriteErrors, 0);
}

// After a worker's end: for ms (the GUI thread's events running) nothing more goes to the drive.
inline ::testing::AssertionResult NothingMoreSent(const sim::DriveSim& drive, int ms)
{
    // Counted once the drive has taken in every byte sent: its thread may still be reading the
    // last requests after the program has stopped.
    if (!drive.WaitIdle(10000))
        return ::testing::AssertionFailure() << "the drive did not fall idle";
    const size_t sent = drive.Requests().size();
    RunEventsFor(ms);
    const size_t now = drive.Requests().size();
    if (now == sent)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << now - sent << " more requests in " << ms << " ms";
}

// ---- Refused starts --------------------------------------------------------------------------------

// The line as a refused start finds it: the link kind, the serial link up or down (the Ethernet
// link too, when given), and user's claim on the line held or not.
inline void SetLineForGuard(int linkType, int serialConnected, LineUser user, bool held,
                            std::optional<int> ethernetConnected = std::nullopt)
{
    g_LinkType = linkType;
    g_SerialConnected = serialConnected;
    if (ethernetConnected)
        g_EthernetConnected = *ethernetConnected;
    if (held)
        LinkSession::Instance().Claim(user);
    else
        LinkSession::Instance().Release(user);
}

// After a refused start: nothing goes to the drive for a while; user's claim is given back.
inline void ExpectNothingSentAndRelease(const sim::DriveSim& drive, LineUser user)
{
    RunEventsFor(40);
    EXPECT_TRUE(drive.Requests().empty());
    LinkSession::Instance().Release(user);
}

// The box or output line a case expects: that text alone, or none for nullptr.
inline QStringList TextOrNone(const char* text) { return text ? QStringList{QString::fromUtf8(text)} : QStringList{}; }

} // namespace toolstest
