#include "link/serialport.h"

#include "core/outputlog.h"
#include "core/programstate.h"
#include "platform/serial/portdirectory.h"
#include "platform/ui/messagebox.h"

#include <cstdio>

// ---- The port ------------------------------------------------------------------------------------------

CSerialPort::CSerialPort() : m_port(std::make_unique<platform::PosixSerialPort>())
{
    std::fill(std::begin(m_RxBuffer), std::end(m_RxBuffer), uint8_t{0});
}

CSerialPort::~CSerialPort() { m_port->Close(); }

void CSerialPort::UseDevice(std::unique_ptr<platform::SerialDevice> device)
{
    CloseComPort();
    m_port = device ? std::move(device) : std::make_unique<platform::PosixSerialPort>();
}

bool CSerialPort::OpenComPort(unsigned port, unsigned baud, char parity, unsigned dataBits, unsigned stopBits)
{
    m_nPort = port;
    char definition[64];
    std::snprintf(definition, sizeof definition, "baud=%u parity=%c data=%u stop=%u", baud, parity, dataBits,
                  stopBits);

    platform::OpenError error;
    // Replies owed when the port closes may come once it is open again.
    m_ledger.OwedBecomeStrays();
    if (m_port->Open(platform::ComPortPath(port), definition, &error)) {
        m_openFailed = false;
        return true;
    }
    m_openFailed = true;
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

void CSerialPort::SendFrame(const uint8_t* ptr, int len)
{
    if (!m_port->IsOpen() && !m_openFailed)
        return;
    // Write deadline: 1000 ms plus 100 ms a byte.
    const bool ok = m_port->IsOpen() && len >= 0 && m_port->Write(ptr, static_cast<size_t>(len), 1000 + 100 * len);
    if (!ok) {
        // A line that takes no frame ends whichever worker sent it, not only the parameter exchange
        // (a continuous scope run, whose failed reads are silent, would poll it for ever).
        Fail({LineStops{true, true, true, true}, false, "写串口失败!", 1});
    }
    g_ReplyPending = 1;
}

void CSerialPort::CloseComPort()
{
    m_port->Close();
    m_openFailed = false;
    m_ledger.OwedBecomeStrays();
}
