/*
 * Runs the real main frame against a drive simulator reached through a mapped COM port. SetUp
 * seeds the database, shortens the link waits, starts the simulator and points the frame's port at
 * it, then builds and shows the frame, switches to the home view and connects through the connect
 * command. TearDown undoes this in reverse: frame first, then simulator, then the port mapping.
 * The helpers run commands with their posted events handled, find the editor, the debug view and
 * the output lines, wait without pumping events, and build raw request frames.
 */
#include "driveframe.h"

#include "app/mainfrm_commands.h"
#include "app/outputwnd.h"
#include "common/pump.h"
#include "common/seeddb.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "link/linkstate.h"
#include "link/linksettings.h"
#include "params/paramstate.h"
#include "params/rvparaeditorview.h"
#include "tools/debugpane.h"
#include "tools/debugview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <chrono>
#include <thread>

void DriveFrameTest::SetUp()
{
    FrameTest::SetUp();
    ASSERT_TRUE(SeedDatabase(DatabasePath()));
    // A zero start pause and a 5 ms reply wait keep each exchange fast; TearDown sets the pause
    // back to 1.0.
    g_ParamStartPauseSeconds = 0.0;
    g_ReplyWaitSeconds = 0.005f;
    ASSERT_TRUE(drive.Start());
    MapPortTo(drive);
    // The index is one below the port number, so 47 gives index 46, which matches the
    // CORVANE_COM47 variable that MapPortTo sets.
    g_ComPortIndex = static_cast<int>(kPort) - 1;
    g_StationIndex = 0;
    g_BaudIndex = 5;
    g_LinkType = 0;
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    frame->show();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    PumpEvents(5);
    Command(ID_CMD_LINK_CONNECT);
    ASSERT_EQ(g_SerialConnected, 1);
    // The reply-wait budget is set only after the connect has succeeded.
    g_ReplyWaitBudgetMs = 300;
}

void DriveFrameTest::TearDown()
{
    // The frame is destroyed and its remaining events handled while the simulator still runs; only
    // after that is the drive stopped.
    frame.reset();
    PumpEvents(5);
    drive.Stop();
    comPort.reset();
    g_ParamStartPauseSeconds = 1.0;
    FrameTest::TearDown();
}

void DriveFrameTest::Command(int id)
{
    ASSERT_TRUE(frame->OnCommand(id)) << id;
    PumpEvents(5);
}

CRVParaEditorView* DriveFrameTest::OpenEditor()
{
    Command(ID_CMD_OPEN_PARA_EDITOR);
    auto* view = frame->GetWorkView<CRVParaEditorView>();
    EXPECT_TRUE(view && view->IsLoaded());
    return view;
}

CDebugView* DriveFrameTest::DebugView() const { return qobject_cast<CDebugView*>(frame->GetDebugPane()->GetDebugView()); }

void DriveFrameTest::EnterInDebugView(const char* edit, const QString& text) const
{
    CDebugView* view = DebugView();
    ASSERT_NE(view, nullptr);
    auto* line = view->findChild<QLineEdit*>(QString::fromLatin1(edit));
    ASSERT_NE(line, nullptr) << edit;
    line->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(line, &enter);
}

QStringList DriveFrameTest::Lines(int tab) const
{
    const COutputWnd* output = frame->GetOutputWnd();
    const COutputList* lists[] = {output->m_wndOutputComm, output->m_wndOutputParam, output->m_wndOutputScope};
    // Tabs 1 to 3 map to indices 0 to 2 of this array; any other tab number falls outside it.
    return lists[tab - 1]->Lines();
}

bool DriveFrameTest::WaitUnpumped(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Sleeps in 200 µs steps and never processes events, so anything that needs the GUI
        // thread's event loop cannot make done() true.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void DriveFrameTest::HoldBackTheNextReply(int pauseMs)
{
    sim::Fault late = sim::FaultOf(sim::FaultKind::Delay);
    late.pauseMs = pauseMs;
    drive.AddFault(late);
    // Returns once the simulator has taken up the fault, so the delay is already armed for the
    // next reply.
    ASSERT_TRUE(WaitUnpumped([this] { return drive.FaultsLeft() == 0; }));
}

void DriveFrameTest::MapPortTo(const sim::DriveSim& other)
{
    // The old guard is dropped first, so it restores the variable before the new guard sets it.
    comPort.reset();
    comPort.emplace("CORVANE_COM" + std::to_string(kPort), other.SlavePath());
}

sim::Bytes WriteRequest(uint8_t station, uint16_t reg, uint16_t value)
{
    // A Modbus RTU write single register (function 0x06), with register and value high byte first.
    // For example, reg 0x1234 gives the bytes 0x12 then 0x34, and WithCrc appends the CRC.
    return sim::WithCrc({station, 0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

sim::Bytes ReadRequest(uint8_t station, uint16_t reg)
{
    // A Modbus RTU read holding registers (function 0x03) for a count of 1 (0x00, 0x01).
    return sim::WithCrc({station, 0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF), 0x00, 0x01});
}
