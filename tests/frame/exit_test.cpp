// Closing the main window: every worker is stopped and joined before the window goes.
#include "app/corvanerv1.h"
#include "link/linksession.h"
#include "app/mainfrm.h"
#include "core/programstate.h"
#include "common/framefixture.h"
#include "link/serialport.h"
#include "scope/rvscopeview.h"
#include "tools/debugpane.h"

#include <QApplication>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// A view whose worker runs while its flag is set and touches the view on every pass.
template <class Base>
class WorkerView : public Base {
public:
    WorkerView(std::atomic<int>& flag, std::atomic<bool>& ended) : m_flag(flag), m_ended(ended)
    {
        m_flag = 1;
        m_worker = std::thread([this] {
            while (m_flag == 1)
                m_passes.fetch_add(1);  // the view is still whole here
            m_ended = true;
        });
    }
    ~WorkerView() override
    {
        // A view deleted with its worker still running is the fault under test.
        m_deletedRunning = m_worker.joinable() && !m_ended;
        if (m_worker.joinable()) {
            m_flag = 0;
            m_worker.join();
        }
    }
    void StopWorkers() override
    {
        m_flag = 0;
        if (m_worker.joinable())
            m_worker.join();
    }
    static inline bool m_deletedRunning = false;

private:
    std::atomic<int>& m_flag;
    std::atomic<bool>& m_ended;
    std::thread m_worker;
    std::atomic<long> m_passes{0};
};

// A dialog's worker: it holds the port while its flag is set, like the monitors.
class PortWorker {
public:
    explicit PortWorker(std::atomic<int>& flag) : m_flag(flag)
    {
        m_flag = 1;
        std::atomic<bool> leased{false};
        m_thread = std::thread([this, &leased] {
            CPortLease lease;
            leased = true;
            while (m_flag == 1)
                std::this_thread::yield();
            ended = true;
        });
        while (!leased)
            std::this_thread::yield();
    }
    ~PortWorker()
    {
        m_flag = 0;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> ended{false};

private:
    std::atomic<int>& m_flag;
    std::thread m_thread;
};

class FrameExit : public FrameTest {};

TEST_F(FrameExit, ClosingTheWindowStopsAndJoinsEveryWorkerFirst)
{
    WorkerView<CRVScopeView>::m_deletedRunning = false;
    WorkerView<CView>::m_deletedRunning = false;
    auto frame = std::make_unique<CMainFrame>();
    std::atomic<bool> scopeEnded{false}, paneEnded{false};
    frame->SetViewFactory(IDV_RV_SCOPE, [&] { return new WorkerView<CRVScopeView>(g_ScopeRunning, scopeEnded); });
    ASSERT_TRUE(frame->SwitchView(IDV_RV_SCOPE));
    // A view hosted in a pane, with a worker of its own.
    frame->GetDebugPane()->SetDebugView(new WorkerView<CView>(g_ExchangeRunning, paneEnded));
    PortWorker monitor(g_MonitorRunning);
    LinkSession::Instance().Claim(LineUser::IoMonitor);
    ASSERT_EQ(PortLeaseCount(), 1);
    frame->show();

    EXPECT_TRUE(frame->close());

    EXPECT_TRUE(scopeEnded);
    EXPECT_TRUE(paneEnded);
    EXPECT_TRUE(monitor.ended);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, 0);
    frame.reset();
    EXPECT_FALSE(WorkerView<CRVScopeView>::m_deletedRunning);
    EXPECT_FALSE(WorkerView<CView>::m_deletedRunning);
}

TEST_F(FrameExit, DestroyingTheFrameClearsTheBusyFlags)
{
    auto frame = std::make_unique<CMainFrame>();
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    frame.reset();
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
}

TEST_F(FrameExit, ExitAfterStartUpStopsTheWorkersAndRemovesTheWindow)
{
    WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
    theApp.m_bSkipWizard = true;
    const bool started = theApp.InitInstance();
    theApp.m_bSkipWizard = false;
    ASSERT_TRUE(started);
    QPointer<CMainFrame> frame = theApp.GetMainWnd();
    PortWorker monitor(g_MonitorRunning);
    EXPECT_EQ(theApp.ExitInstance(7), 7);
    EXPECT_TRUE(monitor.ended);
    EXPECT_EQ(PortLeaseCount(), 0);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(theApp.GetMainWnd(), nullptr);
}

} // namespace
