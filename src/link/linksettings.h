#pragma once
// Link and drive-model settings as loaded from the settings table and edited by the link dialog
// and the setup wizard.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

extern std::atomic<int> g_ComPortIndex;   // COM port list index 0..49 (COM1..COM50)
extern std::atomic<int> g_StationIndex;   // station list index 0..19 (station 1..20)
extern std::atomic<int> g_BaudIndex;      // baud list index 0..6
extern std::atomic<int> g_ProtocolIndex;  // 0 ModBus RTU, 1 ModBus ASCII, 2 Quillbus
extern std::atomic<int> g_CastMode;       // 0 unicast, 1 multicast
extern std::array<uint8_t, 4> g_UnicastIp;        // drive's IPv4 address, octets A..D (GUI thread)
extern std::atomic<int> g_TcpPort;                // drive's TCP port (low 16 bits used)
extern std::array<uint8_t, 4> g_MulticastFromIp;  // GUI thread
extern std::array<uint8_t, 4> g_MulticastToIp;    // GUI thread

extern std::atomic<int> g_DriveModelIndex;  // 0..6 as the setup wizard lists the models
extern std::atomic<int> g_DriveModelGroup;  // 0 RV models, 1 internal position, 2 NB310xx, 5 NB620xx
extern QString g_WorkingFolder;             // GUI thread

// The model table: group of a drive-model index (anything outside 0..6 gives 0).
int DriveModelGroupFor(int modelIndex);

// The loader's rule for the link's rows of the settings table (working folder, link settings, the
// check-error log, the drive model, the scope mode): sets the row's variable from its text and
// number. False for a row that is not the link's.
bool ApplyLinkSettingsRow(int row, const QString& text, int number);

// Puts the globals declared here back to their start values: the link settings, the drive model and
// the working folder.
void ResetLinkSettingsGlobals();
