#include "app/settingsrows.h"

#include "core/settings.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "scope/scopestate.h"

#include <cstdint>

namespace {
uint8_t Low8(int value) { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }
} // namespace

void ApplySettingsRow(int row, const QString& text)
{
    if (row < 0 || row >= SETTINGS_ROW_COUNT)
        return;
    g_SettingsRowText[row] = text;
    const int number = SettingsTextToInt(text);
    switch (row) {
    case SETTINGS_ROW_TRIGGER_VALUE: g_TriggerValue = number; break;
    case SETTINGS_ROW_FILTER_CH1_ENABLE:
    case SETTINGS_ROW_FILTER_CH2_ENABLE:
    case SETTINGS_ROW_FILTER_CH3_ENABLE:
    case SETTINGS_ROW_FILTER_CH4_ENABLE:
        g_SmoothFilter.Enable[(row - SETTINGS_ROW_FILTER_CH1_ENABLE) / 2] = number;
        break;
    case SETTINGS_ROW_FILTER_CH1_WINDOW:
    case SETTINGS_ROW_FILTER_CH2_WINDOW:
    case SETTINGS_ROW_FILTER_CH3_WINDOW:
    case SETTINGS_ROW_FILTER_CH4_WINDOW:
        g_SmoothFilter.Window[(row - SETTINGS_ROW_FILTER_CH1_WINDOW) / 2] = number;
        break;
    case SETTINGS_ROW_WORKING_FOLDER: g_WorkingFolder = text; break;
    case SETTINGS_ROW_LINK_TYPE: g_LinkType = number; break;
    case SETTINGS_ROW_COM_PORT: g_ComPortIndex = number; break;
    case SETTINGS_ROW_STATION: g_StationIndex = number; break;
    case SETTINGS_ROW_BAUD: g_BaudIndex = number; break;
    case SETTINGS_ROW_PROTOCOL: g_ProtocolIndex = number; break;
    case SETTINGS_ROW_CAST_MODE: g_CastMode = number; break;
    case SETTINGS_ROW_IP_1:
    case SETTINGS_ROW_IP_2:
    case SETTINGS_ROW_IP_3:
    case SETTINGS_ROW_IP_4: g_UnicastIp[row - SETTINGS_ROW_IP_1] = Low8(number); break;
    case SETTINGS_ROW_TCP_PORT: g_TcpPort = number; break;
    case SETTINGS_ROW_FROM_IP_1:
    case SETTINGS_ROW_FROM_IP_2:
    case SETTINGS_ROW_FROM_IP_3:
    case SETTINGS_ROW_FROM_IP_4: g_MulticastFromIp[row - SETTINGS_ROW_FROM_IP_1] = Low8(number); break;
    case SETTINGS_ROW_TO_IP_1:
    case SETTINGS_ROW_TO_IP_2:
    case SETTINGS_ROW_TO_IP_3:
    case SETTINGS_ROW_TO_IP_4: g_MulticastToIp[row - SETTINGS_ROW_TO_IP_1] = Low8(number); break;
    case SETTINGS_ROW_LOG_CHECK_ERRORS: g_LogCheckErrors = number; break;
    case SETTINGS_ROW_DRIVE_MODEL:
        g_DriveModelIndex = number;
        g_DriveModelGroup = DriveModelGroupFor(number);
        g_QueuedFrame.Clear();
        break;
    case SETTINGS_ROW_SAVE_ON_POWER_OFF: {
        // Exactly "TRUE" is on; any other text is off, so a damaged row never leaves the
        // parameter writes without their wait.
        const bool on = text == QLatin1String("TRUE");
        g_SaveOnPowerOff = on ? 1 : 0;
        g_ReplyWaitSeconds = ReplyWaitForSaveOnPowerOff(on, g_DriveModelGroup);
        break;
    }
    case SETTINGS_ROW_SCOPE_MODE:
        g_ScopeMode = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(number) & 0xFFFFu));
        break;
    default: break;  // the text alone; its owner reads it
    }
}
