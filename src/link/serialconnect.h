#pragma once
// Connecting and disconnecting the serial link with the stored port, station and baud indices.
#include <functional>

// Baud rate of a baud list index (2400 ... 512000; any other index 115200).
int BaudRateForIndex(int index);
// COM port number of a port list index (0..49 -> COM1..COM50, else COM1).
int ComPortForIndex(int index);
// Station of a station list index (0..19 -> 1..20, else 1).
int StationForIndex(int index);

// Opens g_SerialPort 8N1 with the stored indices and reports it (status icon, output tab 1).
// Does nothing while connected.
void ConnectSerial();
// Stops every worker that uses the port, closes it and reports it. Does nothing while disconnected.
void DisconnectSerial();

// The serial link icon in the status bar (link up or down). The main frame installs the handler;
// until then the state is only kept.
void SetSerialLinkIcon(bool up);
bool SerialLinkIconUp();
void SetSerialLinkIconHandler(std::function<void(bool up)> handler);

// Frame format set on every connect.
extern char g_SerialParity;
extern int g_SerialDataBits;
extern int g_SerialStopBits;

// Puts the globals declared here back to their start values: the line format and the link icon's
// state.
void ResetSerialConnectGlobals();
