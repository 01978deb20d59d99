/*
 * Builds and runs the link settings dialog and converts the link settings between the globals, a
 * single value and stored rows. The constructor creates every widget and then calls OnInitDialog,
 * which fills the lists before selecting the stored indexes, because selection depends on each
 * list's length. While the dialog is open, a one-second timer rescans the serial ports. Choosing a
 * port or mapping a path writes a COM mapping and rescans, so the list and m_shownPorts always
 * match row for row. OK checks the TCP port, copies the choices into the globals and then saves
 * them. An application-wide event filter turns Shift+F into a deferred call of the shared handler.
 */
#include "link/commusetting.h"

#include "link/linksession.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "platform/serial/portdirectory.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Shared by every dialog. It stays empty until SetShowSmoothFilterHandler installs a handler, and
// eventFilter tests it as a bool before posting it.
CCommuSetting::Request g_showSmoothFilter;
// Default roots until SetPortScanRoots replaces them. Every scan uses them, and their highestPort
// caps the free numbers OnPortChosen may hand out.
platform::PortScanRoots g_scanRoots;

// How often the port list is compared with the ports present.
constexpr int kScanIntervalMs = 1000;

// Shown in a label of fixed width 180 in the left column.
const char* const kHelpText =
    "通讯设置对话框主要完成串口通讯RS232/RS485端口号、波特率、站号、协议和以太网通讯Ethernet单播IP、端口号和、"
    "组播IP的设置\n\n\n串口检测：实时检测当前活动的COM端口\n\n\n单播：以太网方式一对一通讯\n\n\n组播：以太网广播方式通讯";

// Compares in order, so the same ports listed in a different order count as a change and cause a
// rescan. Only number, shownPath and accessible are compared, so a change in any other field does
// not refresh the list.
bool SamePorts(const std::vector<platform::PresentComPort>& a, const std::vector<platform::PresentComPort>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].number != b[i].number || a[i].shownPath != b[i].shownPath || a[i].accessible != b[i].accessible)
            return false;
    }
    return true;
}

// A control that takes typed text (a line edit, a spin box, an editable list, a text area).
bool TakesText(const QWidget* widget)
{
    if (!widget)
        return false;
    // The octets of CIpAddressEdit are QSpinBoxes, so they count as text controls here, and
    // Shift+F inside an address does nothing.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    // A plain (non-editable) combo box does not take text, so Shift+F still works while one has
    // focus.
    return combo && combo->isEditable();
}

QPushButton* HandButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// ---- Values and rows ---------------------------------------------------------------------------

LinkSettingsValues LinkSettingsValues::FromGlobals()
{
    // g_TcpPort is atomic (OnInitDialog calls load on it); assigning it to the int reads it once.
    LinkSettingsValues v;
    v.linkType = g_LinkType;
    v.castMode = g_CastMode;
    v.comPortIndex = g_ComPortIndex;
    v.stationIndex = g_StationIndex;
    v.baudIndex = g_BaudIndex;
    v.protocolIndex = g_ProtocolIndex;
    v.unicastIp = g_UnicastIp;
    v.tcpPort = g_TcpPort;
    v.multicastFromIp = g_MulticastFromIp;
    v.multicastToIp = g_MulticastToIp;
    return v;
}

// The old port and station must be compared before the assignments below, because afterwards they
// would always be equal. A change of link type, baud rate or protocol alone keeps the handed-over
// frames.
void LinkSettingsValues::ApplyToGlobals() const
{
    // Frames handed over for another port or station go nowhere.
    if (comPortIndex != g_ComPortIndex || StationForIndex(stationIndex) != g_StationNumber)
        LinkSession::Instance().DropHandedOver();
    g_LinkType = linkType;
    g_CastMode = castMode;
    g_ComPortIndex = comPortIndex;
    g_StationIndex = stationIndex;
    g_BaudIndex = baudIndex;
    g_ProtocolIndex = protocolIndex;
    // The station number is derived from the index here, not stored on its own, so the two cannot
    // drift apart.
    g_StationNumber = StationForIndex(stationIndex);
    g_UnicastIp = unicastIp;
    g_TcpPort = tcpPort;
    g_MulticastFromIp = multicastFromIp;
    g_MulticastToIp = multicastToIp;
}

// Gives 19 rows, each value as decimal text. An octet is promoted to int first, so octet 192
// becomes "192" and not a character.
std::vector<SettingsRowEdit> LinkSettingsRows(const LinkSettingsValues& v)
{
    std::vector<SettingsRowEdit> rows;
    auto add = [&rows](int row, int value) { rows.emplace_back(row, QString::number(value)); };
    add(SETTINGS_ROW_LINK_TYPE, v.linkType);
    add(SETTINGS_ROW_COM_PORT, v.comPortIndex);
    add(SETTINGS_ROW_STATION, v.stationIndex);
    add(SETTINGS_ROW_BAUD, v.baudIndex);
    add(SETTINGS_ROW_PROTOCOL, v.protocolIndex);
    add(SETTINGS_ROW_CAST_MODE, v.castMode);
    for (int i = 0; i < 4; ++i)
        add(SETTINGS_ROW_IP_1 + i, v.unicastIp[static_cast<size_t>(i)]);
    add(SETTINGS_ROW_TCP_PORT, v.tcpPort);
    for (int i = 0; i < 4; ++i)
        add(SETTINGS_ROW_FROM_IP_1 + i, v.multicastFromIp[static_cast<size_t>(i)]);
    for (int i = 0; i < 4; ++i)
        add(SETTINGS_ROW_TO_IP_1 + i, v.multicastToIp[static_cast<size_t>(i)]);
    return rows;
}

// Saves the globals, not the dialog's controls, so ApplyToGlobals has to run first (OnOK keeps
// that order).
bool SaveLinkSettings() { return WriteSettingsRows(LinkSettingsRows(LinkSettingsValues::FromGlobals())); }

bool LoadLinkSettings()
{
    // Each row read keeps its raw text in g_SettingsRowText and then applies the parsed number, so
    // the row text survives even when the number does not fit.
    return ReadSettingsRows(SETTINGS_ROW_LINK_TYPE, SETTINGS_ROW_TO_IP_4, [](int row, const QString& text) {
        g_SettingsRowText[row] = text;
        ApplyLinkSettingsRow(row, text, SettingsTextToInt(text));
    });
}

int ParseTcpPort(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Rejecting more than five characters before toInt means a long digit string cannot overflow.
    // For example "123456" returns 0 here.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return 0;
    for (QChar c : trimmed) {
        // QChar::isDigit also accepts non-ASCII digits; the check above '9' rejects them, leaving
        // only '0' to '9'.
        if (!c.isDigit() || c.unicode() > '9')
            return 0;
    }
    const int port = trimmed.toInt();
    // For example " 502 " gives 502, "00080" gives 80, and "0", "65536" and "" give 0. Zero is the
    // only sign of a bad entry.
    return port >= 1 && port <= 65535 ? port : 0;
}

// ---- IPv4 edit ---------------------------------------------------------------------------------

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Puts a "." label before every octet except the first, so the row holds four spin boxes and
    // three dots.
    for (size_t i = 0; i < m_octets.size(); ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* octet = new QSpinBox(this);
        // With this range, the uint8_t cast in Address never truncates.
        octet->setRange(0, 255);
        octet->setButtonSymbols(QAbstractSpinBox::NoButtons);
        octet->setAlignment(Qt::AlignCenter);
        octet->setMinimumWidth(octet->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        m_octets[i] = octet;
        layout->addWidget(octet);
    }
}

void CIpAddressEdit::SetAddress(const std::array<uint8_t, 4>& octets)
{
    for (size_t i = 0; i < m_octets.size(); ++i)
        m_octets[i]->setValue(octets[i]);
}

std::array<uint8_t, 4> CIpAddressEdit::Address() const
{
    std::array<uint8_t, 4> octets{};
    for (size_t i = 0; i < m_octets.size(); ++i)
        octets[i] = static_cast<uint8_t>(m_octets[i]->value());
    return octets;
}

// ---- The dialog ----------------------------------------------------------------------------------

CCommuSetting::Request CCommuSetting::SetShowSmoothFilterHandler(Request handler)
{
    // Returns the handler it replaces, so a caller such as a test can put it back afterwards.
    Request previous = std::move(g_showSmoothFilter);
    g_showSmoothFilter = std::move(handler);
    return previous;
}

platform::PortScanRoots CCommuSetting::SetPortScanRoots(const platform::PortScanRoots& roots)
{
    // Same swap as above; the new roots take effect at the next scan or timer tick.
    platform::PortScanRoots previous = g_scanRoots;
    g_scanRoots = roots;
    return previous;
}

CCommuSetting::CCommuSetting(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("通讯设置"));
    setModal(true);

    // Left column: picture and help text.
    auto* left = new QGroupBox(this);
    auto* leftLayout = new QVBoxLayout(left);
    auto* picture = new QLabel(left);
    picture->setPixmap(QIcon(QStringLiteral(":/res/images/setup_link.svg")).pixmap(96, 96));
    picture->setAlignment(Qt::AlignHCenter);
    auto* help = new QLabel(QString::fromUtf8(kHelpText), left);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    help->setFixedWidth(180);
    leftLayout->addWidget(picture);
    leftLayout->addWidget(help, 1);

    // Serial.
    auto* serialBox = new QGroupBox(this);
    auto* serialGrid = new QGridLayout(serialBox);
    m_radioSerial = new QRadioButton(QStringLiteral("RS232/RS485"), serialBox);
    m_cbPort = new QComboBox(serialBox);
    m_cbStation = new QComboBox(serialBox);
    m_cbBaud = new QComboBox(serialBox);
    m_cbProtocol = new QComboBox(serialBox);
    serialGrid->addWidget(m_radioSerial, 0, 0, 1, 4);
    serialGrid->addWidget(new QLabel(QStringLiteral("端口号:"), serialBox), 1, 0);
    serialGrid->addWidget(m_cbPort, 1, 1);
    serialGrid->addWidget(new QLabel(QStringLiteral("站号:"), serialBox), 1, 2);
    serialGrid->addWidget(m_cbStation, 1, 3);
    serialGrid->addWidget(new QLabel(QStringLiteral("波特率:"), serialBox), 2, 0);
    serialGrid->addWidget(m_cbBaud, 2, 1);
    serialGrid->addWidget(new QLabel(QStringLiteral("协议:"), serialBox), 2, 2);
    serialGrid->addWidget(m_cbProtocol, 2, 3);

    // Ethernet.
    auto* netBox = new QGroupBox(this);
    auto* netGrid = new QGridLayout(netBox);
    m_radioEthernet = new QRadioButton(QStringLiteral("Ethernet"), netBox);
    m_radioUnicast = new QRadioButton(QStringLiteral("单播"), netBox);
    m_radioMulticast = new QRadioButton(QStringLiteral("组播"), netBox);
    m_ipDrive = new CIpAddressEdit(netBox);
    m_ipFrom = new CIpAddressEdit(netBox);
    m_ipTo = new CIpAddressEdit(netBox);
    m_editTcpPort = new QLineEdit(netBox);
    // Accepts zero to five digits, including an empty field. The 1..65535 range is checked only at
    // OK, through ParseTcpPort.
    m_editTcpPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_editTcpPort));
    m_editTcpPort->setMaximumWidth(m_editTcpPort->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    netGrid->addWidget(m_radioEthernet, 0, 0, 1, 4);
    netGrid->addWidget(m_radioUnicast, 1, 0);
    netGrid->addWidget(new QLabel(QStringLiteral("IP:"), netBox), 1, 1);
    netGrid->addWidget(m_ipDrive, 1, 2);
    netGrid->addWidget(new QLabel(QStringLiteral("端口:"), netBox), 2, 1);
    netGrid->addWidget(m_editTcpPort, 2, 2, Qt::AlignLeft);
    netGrid->addWidget(m_radioMulticast, 3, 0);
    netGrid->addWidget(new QLabel(QStringLiteral("From:"), netBox), 3, 1);
    netGrid->addWidget(m_ipFrom, 3, 2);
    netGrid->addWidget(new QLabel(QStringLiteral("To:"), netBox), 4, 1);
    netGrid->addWidget(m_ipTo, 4, 2);

    // The two radio groups.
    m_linkGroup = new QButtonGroup(this);
    m_linkGroup->addButton(m_radioSerial, 0);
    m_linkGroup->addButton(m_radioEthernet, 1);
    m_castGroup = new QButtonGroup(this);
    m_castGroup->addButton(m_radioUnicast, 0);
    m_castGroup->addButton(m_radioMulticast, 1);
    // idClicked fires only on a user click, not on setChecked. That is why OnInitDialog sets
    // m_nLinkType and m_nCastMode directly.
    connect(m_linkGroup, &QButtonGroup::idClicked, this, [this](int id) { m_nLinkType = id; });
    connect(m_castGroup, &QButtonGroup::idClicked, this, [this](int id) { m_nCastMode = id; });

    // Ports present, and a device of the user's own mapped to a COM number.
    auto* portsBox = new QGroupBox(this);
    auto* portsLayout = new QVBoxLayout(portsBox);
    m_listPorts = new QTreeWidget(portsBox);
    m_listPorts->setRootIsDecorated(false);
    m_listPorts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listPorts->setAllColumnsShowFocus(true);
    m_listPorts->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("存在串口")});
    m_listPorts->setColumnWidth(0, 60);
    m_listPorts->header()->setStretchLastSection(true);
    m_listPorts->setStyleSheet(QStringLiteral("QTreeWidget::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    m_listPorts->setMinimumHeight(110);
    m_labelPermission = new QLabel(portsBox);
    m_labelPermission->setWordWrap(true);
    m_labelPermission->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_labelPermission->hide();
    m_editDevicePath = new QLineEdit(portsBox);
    m_editDevicePath->setPlaceholderText(QStringLiteral("/dev/pts/3"));
    m_btnMap = new QPushButton(QStringLiteral("映射到所选端口"), portsBox);
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(QStringLiteral("设备路径:"), portsBox));
    mapRow->addWidget(m_editDevicePath, 1);
    mapRow->addWidget(m_btnMap);
    portsLayout->addWidget(new QLabel(QStringLiteral("串口监测："), portsBox));
    portsLayout->addWidget(m_listPorts, 1);
    portsLayout->addWidget(m_labelPermission);
    portsLayout->addLayout(mapRow);
    connect(m_btnMap, &QPushButton::clicked, this, &CCommuSetting::OnMapDevicePath);
    // A click (or Enter) on a port chooses it.
    auto choose = [this](QTreeWidgetItem* item) { OnPortChosen(m_listPorts->indexOfTopLevelItem(item)); };
    connect(m_listPorts, &QTreeWidget::itemClicked, this, choose);
    connect(m_listPorts, &QTreeWidget::itemActivated, this, choose);

    m_btnOk = HandButton(QStringLiteral("确定"), this);
    m_btnCancel = HandButton(QStringLiteral("取消"), this);
    m_btnHelp = HandButton(QStringLiteral("帮助"), this);
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &CCommuSetting::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnHelp, &QPushButton::clicked, this, &CCommuSetting::OnHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnHelp);

    auto* right = new QVBoxLayout;
    right->addWidget(serialBox);
    right->addWidget(netBox);
    right->addWidget(portsBox, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(left);
    columns->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns, 1);
    outer->addLayout(buttons);

    // Polls every kScanIntervalMs (1000 ms) for as long as the dialog exists.
    m_scanTimer = new QTimer(this);
    m_scanTimer->setInterval(kScanIntervalMs);
    connect(m_scanTimer, &QTimer::timeout, this, &CCommuSetting::OnDeviceChange);
    m_scanTimer->start();
    // Shift+F is seen before the focused control takes it.
    qApp->installEventFilter(this);

    OnInitDialog();
}

CCommuSetting::~CCommuSetting() { qApp->removeEventFilter(this); }

void CCommuSetting::OnInitDialog()
{
    // Item n-1 is COM n, so OnPortChosen selects index number-1. For example COM7 is item 6.
    for (int n = 1; n <= 50; ++n)
        m_cbPort->addItem(platform::ComPortName(static_cast<unsigned>(n)));
    for (int n = 1; n <= 20; ++n)
        m_cbStation->addItem(QString::number(n));
    for (const char* baud : {"2400 bps", "9600 bps", "19200 bps", "38400 bps", "57600 bps", "115200 bps", "512000 bps"})
        m_cbBaud->addItem(QString::fromLatin1(baud));
    for (const char* protocol : {"ModBus RTU", "ModBus ASCII", "Quillbus"})
        m_cbProtocol->addItem(QString::fromLatin1(protocol));
    // The port list is filled before the stored indexes are selected below.
    ScanComPorts();

    // A stored value outside the choices checks and selects nothing.
    m_nLinkType = g_LinkType;
    m_nCastMode = g_CastMode;
    // button() returns null for an id not in the group. With a stored g_LinkType of 2, nothing is
    // checked, and m_nLinkType stays 2 and goes back unchanged on OK unless the user clicks a
    // radio.
    if (QAbstractButton* b = m_linkGroup->button(m_nLinkType))
        b->setChecked(true);
    if (QAbstractButton* b = m_castGroup->button(m_nCastMode))
        b->setChecked(true);
    // An out-of-range index clears the selection. For example a stored baud index of 9, with 7
    // entries, gives -1, and Choices then returns -1.
    auto select = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    select(m_cbPort, g_ComPortIndex);
    select(m_cbStation, g_StationIndex);
    select(m_cbBaud, g_BaudIndex);
    select(m_cbProtocol, g_ProtocolIndex);
    m_ipDrive->SetAddress(g_UnicastIp);
    m_ipFrom->SetAddress(g_MulticastFromIp);
    m_ipTo->SetAddress(g_MulticastToIp);
    m_editTcpPort->setText(QString::number(g_TcpPort.load()));
}

void CCommuSetting::ScanComPorts()
{
    // clear() deletes the old items, so any selection in the list is lost on each rescan.
    // Afterwards row i shows m_shownPorts[i].
    m_shownPorts = platform::ListPresentComPorts(g_scanRoots);
    m_listPorts->clear();
    int row = 0;
    for (const platform::PresentComPort& port : m_shownPorts) {
        auto* item = new QTreeWidgetItem(m_listPorts);
        // The first column is the zero-based row number, not the COM number.
        item->setText(0, QString::number(row++));
        // A number of 0 marks a device that has no COM number yet.
        if (port.number) {
            item->setText(1, QStringLiteral("%1  %2").arg(port.name, port.shownPath));
            item->setToolTip(1, port.path);
        } else {
            // No COM number yet: choosing it gives it one.
            item->setText(1, port.shownPath);
            item->setToolTip(1, QStringLiteral("%1：选择后映射到一个空闲的COM号").arg(port.path));
        }
    }
    const QString problem = platform::SerialPermissionProblem(m_shownPorts);
    m_labelPermission->setText(problem);
    // The label is shown only when there is a non-empty problem text.
    m_labelPermission->setVisible(!problem.isEmpty());
}

void CCommuSetting::OnDeviceChange()
{
    // The ports are scanned on every tick, but the list is rebuilt only on a difference, so the
    // user's selection survives ticks where nothing changed.
    if (!SamePorts(platform::ListPresentComPorts(g_scanRoots), m_shownPorts))
        ScanComPorts();
}

void CCommuSetting::OnPortChosen(int row)
{
    if (row < 0 || row >= static_cast<int>(m_shownPorts.size()))
        return;
    // Copied, not referenced, because ScanComPorts below replaces m_shownPorts.
    const platform::PresentComPort port = m_shownPorts[static_cast<size_t>(row)];
    unsigned number = port.number;
    if (number == 0) {
        // Only numbers the scan looked at are known to be free.
        number = platform::FreeComPortNumber(m_shownPorts,
                                             std::min(static_cast<unsigned>(m_cbPort->count()), g_scanRoots.highestPort));
        // A result of 0 means no number could be handed out; the mapping is left unchanged.
        if (number == 0) {
            ui::ShowMessageBox(this, QStringLiteral("没有空闲的COM号可以分配给 %1。").arg(port.shownPath));
            return;
        }
        // The stable name where there is one: the number stays with the adapter, not with the
        // order in which adapters were plugged in.
        platform::SetComPortMapping(number, port.shownPath);
        // The rescan shows the new number and lets the search below find the device under it.
        ScanComPorts();
    }
    // A number beyond the combo's entries leaves the combo's selection as it was.
    if (static_cast<int>(number) <= m_cbPort->count())
        m_cbPort->setCurrentIndex(static_cast<int>(number) - 1);
    // The loop does not stop at the first match, so the last row with this number becomes current.
    for (size_t i = 0; i < m_shownPorts.size(); ++i) {
        if (m_shownPorts[i].number == number)
            m_listPorts->setCurrentItem(m_listPorts->topLevelItem(static_cast<int>(i)));
    }
}

void CCommuSetting::OnMapDevicePath()
{
    const QString path = m_editDevicePath->text().trimmed();
    // currentIndex is -1 when nothing is selected, for example after an out-of-range stored index.
    const int index = m_cbPort->currentIndex();
    if (index < 0) {
        ui::ShowMessageBox(this, QStringLiteral("请先选择端口号。"));
        return;
    }
    const unsigned port = static_cast<unsigned>(ComPortForIndex(index));
    if (path.isEmpty()) {
        // An empty path gives the port its table device back.
        platform::SetComPortMapping(port, QString());
        ScanComPorts();
        return;
    }
    // Only an absolute path that exists now is accepted.
    if (!path.startsWith(QLatin1Char('/')) || !QFileInfo::exists(path)) {
        ui::ShowMessageBox(this, QStringLiteral("设备不存在：%1").arg(path));
        return;
    }
    platform::SetComPortMapping(port, path);
    const std::string var = "CORVANE_COM" + std::to_string(port);
    // The mapping is stored anyway. The box only warns that a non-empty CORVANE_COM<n> variable
    // takes precedence over it.
    if (const char* env = std::getenv(var.c_str()); env && *env)
        ui::ShowMessageBox(this, QStringLiteral("环境变量 %1 指定了 %2 的设备，它优先于此映射。")
                                     .arg(QString::fromLatin1(var.c_str()), platform::ComPortName(port)),
                           ui::BoxIcon::Information);
    ScanComPorts();
}

LinkSettingsValues CCommuSetting::Choices() const
{
    LinkSettingsValues v = LinkSettingsValues::FromGlobals();
    v.linkType = m_nLinkType;
    v.castMode = m_nCastMode;
    // Each index can be -1 when its combo has no selection.
    v.comPortIndex = m_cbPort->currentIndex();
    v.stationIndex = m_cbStation->currentIndex();
    v.baudIndex = m_cbBaud->currentIndex();
    v.protocolIndex = m_cbProtocol->currentIndex();
    v.unicastIp = m_ipDrive->Address();
    v.multicastFromIp = m_ipFrom->Address();
    v.multicastToIp = m_ipTo->Address();
    // Gives 0 for an invalid entry, which OnOK rejects.
    v.tcpPort = ParseTcpPort(m_editTcpPort->text());
    return v;
}

void CCommuSetting::OnOK()
{
    const LinkSettingsValues choices = Choices();
    // On a bad port nothing is applied and the dialog stays open.
    if (choices.tcpPort == 0) {
        ui::ShowMessageBox(this, QStringLiteral("TCP端口必须是 1 到 65535 之间的整数。"));
        m_editTcpPort->setFocus();
        m_editTcpPort->selectAll();
        return;
    }
    // The globals are set before saving because SaveLinkSettings reads them. A save failure still
    // closes the dialog with accept.
    choices.ApplyToGlobals();
    if (!SaveLinkSettings())
        ui::ShowMessageBox(this, QStringLiteral("配置信息导入出错！"));
    accept();
}

void CCommuSetting::OnHelp() { ui::ShowMessageBox(this, QStringLiteral("帮助对话框")); }

bool CCommuSetting::eventFilter(QObject* watched, QEvent* event)
{
    // Every object in the application passes through here, not only the dialog's own.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key travels up from the focused control: only its first stop counts.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        // isAncestorOf limits the shortcut to keys whose focus lies in this dialog and not in
        // another window.
        const bool inDialog = widget && widget == first && (widget == this || isAncestorOf(widget));
        // In a text edit the key is the letter the user types.
        if (inDialog && key->key() == Qt::Key_F && (key->modifiers() & Qt::ShiftModifier) && !key->isAutoRepeat() &&
            !TakesText(first) && g_showSmoothFilter) {
            // Asked for after this key, as a posted message would be.
            Request request = g_showSmoothFilter;
            QTimer::singleShot(0, qApp, request);
        }
    }
    // The key goes on as usual.
    return QDialog::eventFilter(watched, event);
}
