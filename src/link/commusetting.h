#pragma once
// The link settings dialog "通讯设置": serial port, station, baud rate and protocol, or the
// drive's Ethernet address and TCP port with the unicast/multicast choice; the serial ports present
// now (refreshed while the dialog is open), a device without a COM number given one when chosen;
// and a device path typed by the user mapped to a COM number. OK puts the choices into the link
// settings and stores them in rows 28..46.
#include "core/settings.h"
#include "platform/serial/portscan.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

// The link choices as one value (what the dialog edits and rows 28..46 hold).
struct LinkSettingsValues {
    int linkType = 0;       // 0 serial, 1 Ethernet
    int castMode = 0;       // 0 unicast, 1 multicast
    int comPortIndex = 0;   // 0..49, -1 none selected
    int stationIndex = 0;   // 0..19
    int baudIndex = 0;      // 0..6
    int protocolIndex = 0;  // 0..2
    std::array<uint8_t, 4> unicastIp{};
    int tcpPort = 0;
    std::array<uint8_t, 4> multicastFromIp{};
    std::array<uint8_t, 4> multicastToIp{};

    static LinkSettingsValues FromGlobals();
    // Sets the link settings and, at once, the station used by every request.
    void ApplyToGlobals() const;
};

// Rows 28..46 as "%d" texts.
std::vector<SettingsRowEdit> LinkSettingsRows(const LinkSettingsValues& values);
// Stores the current link settings in rows 28..46 (one transaction); true on success.
bool SaveLinkSettings();
// Reads rows 28..46 back into their row texts and link settings by the start-up loader's rules
// (decimal numbers, the octets' low 8 bits); true when all were read. Nothing calls it yet.
bool LoadLinkSettings();

// The TCP port typed into the dialog: 1..65535, else 0.
int ParseTcpPort(const QString& text);

// Four octets of an IPv4 address.
class CIpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);
    void SetAddress(const std::array<uint8_t, 4>& octets);
    std::array<uint8_t, 4> Address() const;
    QSpinBox* Octet(int i) const { return m_octets[static_cast<size_t>(i)]; }

private:
    std::array<QSpinBox*, 4> m_octets{};
};

class CCommuSetting : public QDialog {
    Q_OBJECT
public:
    explicit CCommuSetting(QWidget* parent = nullptr);
    ~CCommuSetting() override;

    // What Shift+F in the dialog asks for (the main frame's smoothing filter dialog); nothing
    // until one is installed. Returns the one before.
    using Request = std::function<void()>;
    static Request SetShowSmoothFilterHandler(Request handler);
    // Where the port list looks (tests).
    static platform::PortScanRoots SetPortScanRoots(const platform::PortScanRoots& roots);

    // Fills the port list with the ports present now.
    void ScanComPorts();
    // The list again when the ports present changed (the dialog's timer runs it every second).
    void OnDeviceChange();
    // Maps the typed device path to the COM number selected in the port number list ("端口号").
    void OnMapDevicePath();
    // Row row of the port list chosen: its COM number is selected; a device without one is first
    // mapped to a free COM number in the profile.
    void OnPortChosen(int row);
    void OnOK();
    void OnHelp();

    QRadioButton* SerialRadio() const { return m_radioSerial; }
    QRadioButton* EthernetRadio() const { return m_radioEthernet; }
    QRadioButton* UnicastRadio() const { return m_radioUnicast; }
    QRadioButton* MulticastRadio() const { return m_radioMulticast; }
    QComboBox* PortCombo() const { return m_cbPort; }
    QComboBox* StationCombo() const { return m_cbStation; }
    QComboBox* BaudCombo() const { return m_cbBaud; }
    QComboBox* ProtocolCombo() const { return m_cbProtocol; }
    CIpAddressEdit* IpEdit() const { return m_ipDrive; }
    CIpAddressEdit* FromIpEdit() const { return m_ipFrom; }
    CIpAddressEdit* ToIpEdit() const { return m_ipTo; }
    QLineEdit* TcpPortEdit() const { return m_editTcpPort; }
    QTreeWidget* PortList() const { return m_listPorts; }
    QLabel* PermissionLabel() const { return m_labelPermission; }
    QLineEdit* DevicePathEdit() const { return m_editDevicePath; }
    QPushButton* MapButton() const { return m_btnMap; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QPushButton* HelpButton() const { return m_btnHelp; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    LinkSettingsValues Choices() const;

    int m_nLinkType = 0;
    int m_nCastMode = 0;
    QRadioButton* m_radioSerial = nullptr;
    QRadioButton* m_radioEthernet = nullptr;
    QRadioButton* m_radioUnicast = nullptr;
    QRadioButton* m_radioMulticast = nullptr;
    QButtonGroup* m_linkGroup = nullptr;
    QButtonGroup* m_castGroup = nullptr;
    QComboBox* m_cbPort = nullptr;
    QComboBox* m_cbStation = nullptr;
    QComboBox* m_cbBaud = nullptr;
    QComboBox* m_cbProtocol = nullptr;
    CIpAddressEdit* m_ipDrive = nullptr;
    CIpAddressEdit* m_ipFrom = nullptr;
    CIpAddressEdit* m_ipTo = nullptr;
    QLineEdit* m_editTcpPort = nullptr;
    QTreeWidget* m_listPorts = nullptr;
    QLabel* m_labelPermission = nullptr;
    QLineEdit* m_editDevicePath = nullptr;
    QPushButton* m_btnMap = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QTimer* m_scanTimer = nullptr;
    std::vector<platform::PresentComPort> m_shownPorts;
};
