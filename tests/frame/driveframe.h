#pragma once
// The real main frame connected from the ribbon to the drive simulator on a pseudo-terminal, with
// the seeded database: the editor, the debug pane and the monitor dialogs as the engineer has them.
#include "app/mainfrm.h"
#include "common/framefixture.h"
#include "common/processguard.h"
#include "drivesim.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDebugView;
class CRVParaEditorView;

class DriveFrameTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The command as the ribbon runs it, with what it posted handled.
    void Command(int id);
    // The editor as the work view, loaded.
    CRVParaEditorView* OpenEditor();
    // The tuning view of the frame's debug pane.
    CDebugView* DebugView() const;
    // Types text into the tuning view's edit and presses Return there.
    void EnterInDebugView(const char* edit, const QString& text) const;
    // The lines the output window shows in tab 1..3.
    QStringList Lines(int tab) const;
    // Waits without running the GUI thread's events until done() holds; false when time ran out.
    static bool WaitUnpumped(const std::function<bool()>& done, int timeoutMs = 10000);
    // The drive holds back its next reply for pauseMs (within the reply wait): once this returns,
    // a worker waits on the line for that reply.
    void HoldBackTheNextReply(int pauseMs);
    // Maps the frame's COM port to another drive's line (the next connect opens it).
    void MapPortTo(const sim::DriveSim& other);

    static constexpr unsigned kPort = 47;
    sim::DriveSim drive{1};
    std::optional<ScopedEnv> comPort;
    std::unique_ptr<CMainFrame> frame;
};

// A write request, built apart from the program's frame builder.
sim::Bytes WriteRequest(uint8_t station, uint16_t reg, uint16_t value);
sim::Bytes ReadRequest(uint8_t station, uint16_t reg);
