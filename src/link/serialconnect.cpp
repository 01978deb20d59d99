#include "link/serialconnect.h"

#include "core/outputlog.h"
#include "link/linksettings.h"
#include "link/linksession.h"
#include "link/portworkers.h"
#include "link/serialport.h"

#include <QString>

char g_SerialParity = 'N';
int g_SerialDataBits = 8;
int g_SerialStopBits = 1;

namespace {
bool g_linkIconUp = false;
std::function<void(bool)> g_linkIconHandler;

// How long a disconnect waits for running workers to end.
constexpr int kWorkerStopTimeoutMs = 3000;
} // namespace

int BaudRateForIndex(int index)
{
    static const int table[] = {2400, 9600, 19200, 38400, 57600, 115200, 512000};
    return index >= 0 && index < 7 ? table[index] : 115200;
}

int ComPortForIndex(int index) { return index >= 0 && index <= 49 ? index + 1 : 1; }

int StationForIndex(int index) { return index >= 0 && index <= 19 ? index + 1 : 1; }

void SetSerialLinkIcon(bool up)
{
    g_linkIconUp = up;
    if (g_linkIconHandler)
        g_linkIconHandler(up);
}

bool SerialLinkIconUp() { return g_linkIconUp; }

void SetSerialLinkIconHandler(std::function<void(bool up)> handler)
{
    g_linkIconHandler = std::move(handler);
    if (g_linkIconHandler)
        g_linkIconHandler(g_linkIconUp);
}

void ConnectSerial()
{
    // While connected the numbers must keep describing the open port.
    if (g_SerialConnected == 1)
        return;
    g_ComPortNumber = ComPortForIndex(g_ComPortIndex);
    g_StationNumber = StationForIndex(g_StationIndex);
    g_BaudRate = BaudRateForIndex(g_BaudIndex);
    g_SerialParity = 'N';
    g_SerialDataBits = 8;
    g_SerialStopBits = 1;
    const QString settings =
        QStringLiteral("-------- 端口号：%1，  站号：%2，  波特率：%3，  奇偶校验：无，  数据位：8，  停止位：1 --------")
            .arg(g_ComPortNumber.load())
            .arg(g_StationNumber.load())
            .arg(g_BaudRate.load());

    if (g_SerialPort.OpenComPort(static_cast<unsigned>(g_ComPortNumber.load()), static_cast<unsigned>(g_BaudRate.load()),
                                 g_SerialParity, static_cast<unsigned>(g_SerialDataBits),
                                 static_cast<unsigned>(g_SerialStopBits))) {
        g_SerialConnected = 1;
        SetSerialLinkIcon(true);
        SelectOutputTab(0);
        OutputMessage(settings, 1);
        OutputMessage(QStringLiteral("========== 串口链接成功！=========="), 1);
    } else {
        g_SerialConnected = 0;
        SetSerialLinkIcon(false);
        SelectOutputTab(0);
        OutputMessage(QStringLiteral("========== 没有发现串口！=========="), 1);
    }
}

void DisconnectSerial()
{
    if (g_SerialConnected != 1)
        return;
    // What waits to be written goes to no drive: not to this one as the link goes, nor to the next
    // one connected. No worker may touch the port once it is closed, and none may be left busy.
    LinkSession& link = LinkSession::Instance();
    link.DropHandedOver();
    StopPortWorkers(kWorkerStopTimeoutMs);
    g_SerialPort.CloseComPort();
    link.DropHandedOver();
    g_SerialConnected = 0;
    SetSerialLinkIcon(false);
    SelectOutputTab(0);
    OutputMessage(QStringLiteral("========== 串口链接已经断开！=========="), 1);
}

void ResetSerialConnectGlobals()
{
    g_SerialParity = 'N';
    g_SerialDataBits = 8;
    g_SerialStopBits = 1;
    g_linkIconUp = false;  // the icon's handler belongs to the frame
}
