/*
 * Holds the link and drive-model settings that the settings table loads and the link dialog edits.
 * ApplyLinkSettingsRow sends each row of the table to its global variable. The drive-model row
 * also derives the model's group and drops the frames already handed over to the link session.
 * Some rows, such as link type, check-error logging and scope mode, write globals that live in
 * link/linkstate.cpp. ResetLinkSettingsGlobals leaves those alone.
 */
#include "link/linksettings.h"

#include "core/settings.h"
#include "link/linksession.h"
#include "link/serialport.h"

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

// Indices 0 to 3 share group 0, and 4, 5 and 6 map to 1, 2 and 5. A negative index, or one above
// 6, also falls back to group 0. For example, model 6 gives group 5.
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

namespace {
// Keeps the low byte through an unsigned cast, so 300 becomes 44 and -1 becomes 255.
uint8_t Low8(int value) { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }
} // namespace

bool ApplyLinkSettingsRow(int row, const QString& text, int number)
{
    switch (row) {
    case SETTINGS_ROW_WORKING_FOLDER: g_WorkingFolder = text; return true;
    case SETTINGS_ROW_LINK_TYPE: g_LinkType = number; return true;
    case SETTINGS_ROW_COM_PORT: g_ComPortIndex = number; return true;
    case SETTINGS_ROW_STATION: g_StationIndex = number; return true;
    case SETTINGS_ROW_BAUD: g_BaudIndex = number; return true;
    case SETTINGS_ROW_PROTOCOL: g_ProtocolIndex = number; return true;
    case SETTINGS_ROW_CAST_MODE: g_CastMode = number; return true;
    case SETTINGS_ROW_IP_1:
    case SETTINGS_ROW_IP_2:
    case SETTINGS_ROW_IP_3:
    // The octet slot is the row's offset from the first IP row. That needs the four IP row
    // constants to be consecutive, so the slot stays within 0 to 3.
    case SETTINGS_ROW_IP_4: g_UnicastIp[row - SETTINGS_ROW_IP_1] = Low8(number); return true;
    case SETTINGS_ROW_TCP_PORT: g_TcpPort = number; return true;
    case SETTINGS_ROW_FROM_IP_1:
    case SETTINGS_ROW_FROM_IP_2:
    case SETTINGS_ROW_FROM_IP_3:
    case SETTINGS_ROW_FROM_IP_4: g_MulticastFromIp[row - SETTINGS_ROW_FROM_IP_1] = Low8(number); return true;
    case SETTINGS_ROW_TO_IP_1:
    case SETTINGS_ROW_TO_IP_2:
    case SETTINGS_ROW_TO_IP_3:
    case SETTINGS_ROW_TO_IP_4: g_MulticastToIp[row - SETTINGS_ROW_TO_IP_1] = Low8(number); return true;
    case SETTINGS_ROW_LOG_CHECK_ERRORS: g_LogCheckErrors = number; return true;
    case SETTINGS_ROW_DRIVE_MODEL:
        // The index and its group are written together so that readers of the group see the new
        // model's group.
        g_DriveModelIndex = number;
        g_DriveModelGroup = DriveModelGroupFor(number);
        // Frames built for the drive before go nowhere.
        LinkSession::Instance().DropHandedOver();
        return true;
    case SETTINGS_ROW_SCOPE_MODE:
        // Keeps the low 16 bits and reads them as a signed 16-bit value. For example, 65535 is
        // stored as -1.
        g_ScopeMode = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(number) & 0xFFFFu));
        return true;
    // False tells the loader that this row belongs to another rule.
    default: return false;
    }
}

// Link type, check-error logging and scope mode are set by ApplyLinkSettingsRow but are not reset
// here.
void ResetLinkSettingsGlobals()
{
    g_ComPortIndex = 0;
    g_StationIndex = 0;
    g_BaudIndex = 0;
    g_ProtocolIndex = 0;
    g_CastMode = 0;
    g_UnicastIp = {};
    g_TcpPort = 0;
    g_MulticastFromIp = {};
    g_MulticastToIp = {};
    g_DriveModelIndex = 0;
    g_DriveModelGroup = 0;
    g_WorkingFolder.clear();
}
