#pragma once
// Which COM ports exist now: the COM numbers whose mapped device (see ComPortPath) is in the
// device tree. Nothing is opened, so a port that another program holds, or that this user may not
// open, is listed all the same.
#include <QString>
#include <optional>
#include <vector>

namespace platform {

struct PresentComPort {
    unsigned number = 0;    // COM<number>; 0: a serial device that no COM number maps to yet
    QString name;           // "COM<number>"; empty without a number
    QString path;           // the mapped device path
    QString shownPath;      // a stable /dev/serial/by-id name of the device where one exists, else path
    bool accessible = true; // this user may open it for reading and writing
};

// Whose rights decide whether a port may be opened.
struct PortUser {
    unsigned uid = 0;
    std::vector<unsigned> groups;  // primary and supplementary groups
    static PortUser Current();
};

// True when user may open a device with this owner, group and mode for reading and writing.
bool MayOpenDevice(unsigned ownerUid, unsigned ownerGid, unsigned mode, const PortUser& user);

// Where the scan looks and for whom; tests point it at a fake device tree and user.
struct PortScanRoots {
    QString byIdFolder = QStringLiteral("/dev/serial/by-id");
    QString sysTtyFolder = QStringLiteral("/sys/class/tty");
    QString devFolder = QStringLiteral("/dev");  // where the device files of sysTtyFolder's entries are
    unsigned highestPort = 255;
    std::optional<PortUser> user;  // none: the user running the program
};

// The present ports: first the COM numbers whose mapped device exists, in number order, then every
// other serial device of the device tree (an entry of sysTtyFolder with a "device" link and its
// file in devFolder) without a number, in name order. A /dev/ttyS device counts only when the
// kernel reports a UART behind it (sysTtyFolder/<name>/type other than 0): those device files
// exist without hardware.
std::vector<PresentComPort> ListPresentComPorts(const PortScanRoots& roots = {});

// The lowest COM number 1..highest that a device without a number can be given: none of the
// present ports holds it, and neither the environment nor the profile maps it. 0 when there is
// none.
unsigned FreeComPortNumber(const std::vector<PresentComPort>& present, unsigned highest = 50);

// One line for the user when a present port may not be opened by this user (naming the group
// that owns the device where it is not root); empty when every present port may be opened.
QString SerialPermissionProblem(const std::vector<PresentComPort>& ports);

} // namespace platform
