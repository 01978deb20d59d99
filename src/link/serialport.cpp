/*
 * CSerialPort pairs a platform serial device with a CSerialExchange that keeps its bad replies in
 * the shared LinkRunState. Opening and closing both turn owed replies into strays. Send prepares
 * the exchange, publishes the expectation and writes the frame. ReceiveReply rebuilds the
 * expectation from the link state, reads the reply, passes any failure to the handler and then
 * delivers what the reply carries by its kind's delivery rule.
 */
#include "link/serialport.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/serial/portdirectory.h"
#include "platform/ui/messagebox.h"

#include "link/runstate.h"

#include <cstdio>

// ---- The port ------------------------------------------------------------------------------------------

CSerialPort::CSerialPort(LinkRunState& state)
    : m_state(state), m_port(std::make_unique<platform::PosixSerialPort>()), m_exchange(state)
{
}

CSerialPort::~CSerialPort() { m_port->Close(); }

void CSerialPort::UseDevice(std::unique_ptr<platform::SerialDevice> device)
{
    CloseComPort();
    m_port = device ? std::move(device) : std::make_unique<platform::PosixSerialPort>();
    // Swapping the device counts as a new line, so a loss met on the old device is not taken for a
    // loss on this one.
    m_openCount.fetch_add(1);  // another line
}

bool CSerialPort::OpenComPort(unsigned port, unsigned baud, char parity, unsigned dataBits, unsigned stopBits)
{
    m_nPort = port;
    char definition[64];
    // For 9600, 'N', 8, 1 this gives "baud=9600 parity=N data=8 stop=1".
    std::snprintf(definition, sizeof definition, "baud=%u parity=%c data=%u stop=%u", baud, parity, dataBits,
                  stopBits);

    platform::OpenError error;
    // Replies owed when the port closes may come once it is open again.
    m_exchange.OwedBecomeStrays();
    if (m_port->Open(platform::ComPortPath(port), definition, &error)) {
        m_openFailed = false;
        m_openCount.fetch_add(1);
        return true;
    }
    m_openFailed = true;
    // A failure at the open step itself gets the short box; a later configuration step gets a box
    // naming that step and the system text.
    if (error.step == platform::OpenStep::Open)
        ui::ShowMessageBox(QStringLiteral("COM端口启动失败!"));
    else
        ShowPortError(platform::OpenStepName(error.step), error.message);
    return false;
}

void CSerialPort::ShowPortError(const char* step, const QString& systemText)
{
    const QString text = QStringLiteral("WARNING:  %1 Failed with the following error: \n%2\nPort: %3\n")
                             .arg(QString::fromLatin1(step), systemText)
                             .arg(m_nPort);
    ui::ShowMessageBox(text, ui::BoxIcon::Error, QStringLiteral("Application Error"));
}

std::optional<LinkFailure> CSerialPort::Write(const uint8_t* ptr, int len)
{
    // A closed port with no failed open drops the frame without a failure. After a failed open the
    // write goes on and reports the write error below.
    if (!m_port->IsOpen() && !m_openFailed)
        return std::nullopt;
    // Write deadline: 1000 ms plus 100 ms a byte.
    const bool ok = m_port->IsOpen() && len >= 0 && m_port->Write(ptr, static_cast<size_t>(len), 1000 + 100 * len);
    g_ReplyPending = 1;
    if (ok)
        return std::nullopt;
    // A line that takes no frame ends whichever worker sent it, not only the parameter exchange
    // (a continuous scope run, whose failed reads are silent, would poll it for ever).
    LinkFailure failure{LineStops{true, true, true, true}, false, "写串口失败!", 1};
    failure.lost = m_port->Gone();
    return failure;
}

void CSerialPort::SendFrame(const uint8_t* ptr, int len) { Fail(Write(ptr, len)); }

std::optional<LinkFailure> CSerialPort::Send(const LinkRequest& request)
{
    // The stale input is dropped before the expectation is published and the frame is written, so
    // no earlier reply is taken for this request's.
    m_exchange.BeforeRequest(*m_port, request.expect);
    PublishExpectation(request);
    return Write(request.frame.data(), request.frame.size());
}

void CSerialPort::ReceiveReply()
{
    const ReplyExpectation expect = ExpectationFromLinkState();
    if (expect.kind == ReplyKind::None) {
        // A 0x42 call clears the scope marks even when the channel count leaves nothing to read.
        CSerialExchange::ClearReadMarks(ReplyKindFor(g_LastFunctionCode, g_ScopeMode, -1));
        return;
    }
    const ReplyMatch m = ReadReply(expect);
    // The failure is handed over before the outcome is checked, so a limit reached on a bad reply
    // still reaches the handler.
    Fail(m.failure);
    if (m.outcome != ReplyMatch::Matched)
        return;
    switch (ReplyKindInfoOf(expect.kind).delivery) {
    case Delivery::None: break;
    case Delivery::IoBits: MirrorIoBits(expect.kind, m.bits); break;
    case Delivery::ReadValue: {
        // The entry index is read before MirrorParamAdvance runs, and that earlier value is what
        // DeliverReadValue receives.
        const int entry = g_ParamEntryIndex;
        MirrorParamAdvance();
        if (m_state.Held(BusyFlag::Monitor))
            MirrorMonitorValue(m.value);
        else
            DeliverReadValue(m.value, entry, expect.reg);
        break;
    }
    case Delivery::EntryAdvance: MirrorParamAdvance(); break;
    case Delivery::ScopeSamples: DeliverScopeReply(expect.kind, m, expect.channels); break;
    }
}

void CSerialPort::CloseComPort()
{
    m_port->Close();
    // Clearing the mark makes later writes to the closed port return no failure.
    m_openFailed = false;
    m_exchange.OwedBecomeStrays();
}
