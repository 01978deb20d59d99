#include "link/linksettings.h"

std::atomic<int> g_ComPortIndex{0};
std::atomic<int> g_StationIndex{0};
std::atomic<int> g_BaudIndex{0};
std::atomic<int> g_ProtocolIndex{0};
std::atomic<int> g_CastMode{0};
std::array<uint8_t, 4> g_UnicastIp{};
std::atomic<int> g_TcpPort{0};
std::array<uint8_t, 4> g_MulticastFromIp{};
std::array<uint8_t, 4> g_MulticastToIp{};

std::atomic<int> g_DriveModelIndex{0};
std::atomic<int> g_DriveModelGroup{0};
QString g_WorkingFolder;

int DriveModelGroupFor(int modelIndex)
{
    switch (modelIndex) {
    case 0:
    case 1:
    case 2:
    case 3: return 0;
    case 4: return 1;
    case 5: return 2;
    case 6: return 5;
    default: return 0;
    }
}
