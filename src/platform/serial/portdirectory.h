#pragma once
// COM port numbers to device paths.
#include <QString>

namespace platform {

// Display name of a COM port: "COM<n>".
QString ComPortName(unsigned portNumber);

// Device path of COM<n>: the environment variable CORVANE_COM<n> wins, then the mapping stored
// in the profile (group "SerialPorts", key "COM<n>"), then the fixed table
// (COM1-16 /dev/ttyUSB0-15, COM17-32 /dev/ttyACM0-15, COM33-50 /dev/ttyS0-17).
// Empty when the number has no path.
QString ComPortPath(unsigned portNumber);

// True when the environment or the profile maps COM<n> to a device of its own.
bool HasComPortMapping(unsigned portNumber);

// Stores (or, with an empty path, removes) the profile mapping of COM<n>.
void SetComPortMapping(unsigned portNumber, const QString& path);

} // namespace platform
