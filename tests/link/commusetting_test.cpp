// The link settings dialog: its initial state from the link settings, what OK stores in rows
// 28..46, the refused saves, the port list from a fake device tree with hot-plug, a typed device
// path that a connect then uses, and the real frame opening it (Shift+F asking for the smoothing
// filter).
#include "common/clicks.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "app/panes/rvpaneview.h"
#include "common/linkfixture.h"
#include "common/qtprint.h"
#include "core/settings.h"
#include "common/framefixture.h"
#include "link/commusetting.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "platform/profile.h"
#include "platform/serial/portdirectory.h"
#include "platform/ui/ribbon.h"
#include "common/modal.h"
#include "common/settingsdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The link settings as a loaded settings table leaves them, and back afterwards.
class LinkDialog : public FrameTest {
protected:
    // Saves the link globals and station number before anything changes, writes a fresh settings
    // database, then sets the globals to the values that database's link rows load to. Each test
    // then starts with memory and database in agreement.
    void SetUp() override
    {
        FrameTest::SetUp();
        // Taken before the new database is written, so TearDown puts back whatever the process
        // held, including values a test changes.
        saved = LinkSettingsValues::FromGlobals();
        savedStation = g_StationNumber;
        WriteSettingsDatabase(DatabasePath(), KnownSettingsTexts());
        // What KnownSettingsTexts holds in rows 28..46, as the loader sets it.
        LinkSettingsValues v;
        v.linkType = 1;
        v.comPortIndex = 3;
        v.stationIndex = 0;
        v.baudIndex = 0;
        v.tcpPort = 502;
        v.ApplyToGlobals();
        // Station index 0 goes with station number 1: in every case below the number is the index
        // plus one (6 gives 7, 19 gives 20, 4 gives 5).
        g_StationNumber = 1;
    }
    void TearDown() override
    {
        // Restores the globals before the base teardown runs, so nothing later sees the values a
        // test left.
        saved.ApplyToGlobals();
        g_StationNumber = savedStation;
        FrameTest::TearDown();
    }
    // Reads rows SETTINGS_ROW_LINK_TYPE through SETTINGS_ROW_TO_IP_4 from the database file, one
    // read per row. A row's list index is its number minus SETTINGS_ROW_LINK_TYPE; the OK test
    // relies on that to find the link type at 0, the station at 2 and the TCP port at 10.
    QStringList StoredRows() const
    {
        QStringList rows;
        for (int r = SETTINGS_ROW_LINK_TYPE; r <= SETTINGS_ROW_TO_IP_4; ++r)
            rows << ReadSettingsRow(DatabasePath(), r);
        return rows;
    }
    LinkSettingsValues saved;
    int savedStation = 1;
};

// Every link global gets a value other than the one SetUp left, so each control visibly follows
// its global. Combo positions are the stored indices: port index 11 shows "COM12" and station
// index 6 shows "7". Link type 0 checks the serial radio and cast mode 1 checks multicast.
TEST_F(LinkDialog, StartsFromTheLinkSettings)
{
    g_LinkType = 0;
    g_CastMode = 1;
    g_ComPortIndex = 11;
    g_StationIndex = 6;
    g_BaudIndex = 6;
    g_ProtocolIndex = 2;
    g_UnicastIp = {192, 168, 0, 7};
    g_MulticastFromIp = {224, 0, 0, 1};
    g_MulticastToIp = {239, 1, 2, 3};
    g_TcpPort = 5020;
    CCommuSetting dialog;
    EXPECT_EQ(dialog.windowTitle(), "通讯设置");
    EXPECT_TRUE(dialog.SerialRadio()->isChecked());
    EXPECT_FALSE(dialog.EthernetRadio()->isChecked());
    EXPECT_TRUE(dialog.MulticastRadio()->isChecked());
    ASSERT_EQ(dialog.PortCombo()->count(), 50);
    EXPECT_EQ(dialog.PortCombo()->itemText(49), "COM50");
    EXPECT_EQ(dialog.PortCombo()->currentText(), "COM12");
    ASSERT_EQ(dialog.StationCombo()->count(), 20);
    EXPECT_EQ(dialog.StationCombo()->currentText(), "7");
    EXPECT_EQ(dialog.BaudCombo()->itemText(0), "2400 bps");
    EXPECT_EQ(dialog.BaudCombo()->currentText(), "512000 bps");
    EXPECT_EQ(dialog.ProtocolCombo()->currentText(), "Quillbus");
    EXPECT_EQ(dialog.IpEdit()->Address(), (std::array<uint8_t, 4>{192, 168, 0, 7}));
    EXPECT_EQ(dialog.FromIpEdit()->Address(), (std::array<uint8_t, 4>{224, 0, 0, 1}));
    EXPECT_EQ(dialog.ToIpEdit()->Address(), (std::array<uint8_t, 4>{239, 1, 2, 3}));
    EXPECT_EQ(dialog.TcpPortEdit()->text(), "5020");
    EXPECT_EQ(dialog.PortList()->headerItem()->text(0), "序号");
    EXPECT_EQ(dialog.PortList()->headerItem()->text(1), "存在串口");
    EXPECT_EQ(dialog.OkButton()->text(), "确定");
    EXPECT_EQ(dialog.CancelButton()->text(), "取消");
    EXPECT_EQ(dialog.HelpButton()->text(), "帮助");
}

// Link type 2, cast mode 5, port index 60 (the list has 50 entries) and station -1 are taken as
// they are. The dialog clamps none of them: no radio is checked and both combos select nothing
// (index -1).
TEST_F(LinkDialog, StoredValuesOutsideTheChoicesCheckAndSelectNothing)
{
    g_LinkType = 2;
    g_CastMode = 5;
    g_ComPortIndex = 60;
    g_StationIndex = -1;
    CCommuSetting dialog;
    EXPECT_FALSE(dialog.SerialRadio()->isChecked());
    EXPECT_FALSE(dialog.EthernetRadio()->isChecked());
    EXPECT_FALSE(dialog.UnicastRadio()->isChecked());
    EXPECT_FALSE(dialog.MulticastRadio()->isChecked());
    EXPECT_EQ(dialog.PortCombo()->currentIndex(), -1);
    EXPECT_EQ(dialog.StationCombo()->currentIndex(), -1);
}

// One OK: what the user does in the dialog, then the rows 28..46 stored.
struct OkCase {
    // Also used as the generated test name and by PrintTo.
    const char* name;
    // Applied to a freshly built dialog before OK is clicked; it may change nothing.
    std::function<void(CCommuSetting&)> edit;
    std::vector<std::pair<int, const char*>> changedRows;  // rows that differ from the fixture
    // Expected g_StationNumber after OK.
    int stationNumber;
};
// Lets gtest print a case by its name when a check fails, since the struct holds a std::function.
void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }

class LinkDialogOk : public LinkDialog, public ::testing::WithParamInterface<OkCase> {};

TEST_P(LinkDialogOk, PutsTheChoicesIntoTheLinkSettingsAndStoresRows28To46)
{
    const OkCase& c = GetParam();
    MessageBoxCapture boxes;
    CCommuSetting dialog;
    // Edits run before the click, so what OK writes is the dialog's state at that moment.
    c.edit(dialog);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // On failure, shows every captured box text joined by '|'.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();

    // Expected rows are the settings texts the database was written from, overlaid with the case's
    // changed rows at index row minus SETTINGS_ROW_LINK_TYPE.
    QStringList expected;
    const std::vector<QString> fixture = KnownSettingsTexts();
    for (int r = SETTINGS_ROW_LINK_TYPE; r <= SETTINGS_ROW_TO_IP_4; ++r)
        expected << fixture[static_cast<size_t>(r)];
    for (const auto& [row, text] : c.changedRows)
        expected[row - SETTINGS_ROW_LINK_TYPE] = QString::fromUtf8(text);
    EXPECT_EQ(StoredRows(), expected);
    // The row texts and the variables follow.
    for (int r = SETTINGS_ROW_LINK_TYPE; r <= SETTINGS_ROW_TO_IP_4; ++r)
        EXPECT_EQ(g_SettingsRowText[r], expected[r - SETTINGS_ROW_LINK_TYPE]) << r;
    // Reads expected[0], [2] and [10] back as numbers: OK must leave the link type, station index
    // and TCP port globals equal to the texts it stored.
    EXPECT_EQ(g_LinkType, expected[0].toInt());
    EXPECT_EQ(g_StationIndex, expected[2].toInt());
    EXPECT_EQ(g_TcpPort, expected[10].toInt());
    EXPECT_EQ(g_StationNumber, c.stationNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, LinkDialogOk,
    ::testing::Values(
        OkCase{"EthernetKeptAsStored", [](CCommuSetting&) {}, {{SETTINGS_ROW_TCP_PORT, "502"}}, 1},
        OkCase{"SerialStationSevenAndTheFastBaud",
               [](CCommuSetting& d) {
                   // Clicking serial stores link type "0". Port index 11 is stored as "11", the
                   // combo index, not the COM number 12.
                   d.SerialRadio()->click();
                   d.StationCombo()->setCurrentIndex(6);
                   d.BaudCombo()->setCurrentIndex(6);
                   d.PortCombo()->setCurrentIndex(11);
               },
               {{SETTINGS_ROW_LINK_TYPE, "0"}, {SETTINGS_ROW_COM_PORT, "11"}, {SETTINGS_ROW_STATION, "6"}, {SETTINGS_ROW_BAUD, "6"}},
               7},
        OkCase{"LastStationAndProtocol",
               [](CCommuSetting& d) {
                   // Index 19 is the last of the 20 stations, so the station number becomes 20.
                   d.StationCombo()->setCurrentIndex(19);
                   d.ProtocolCombo()->setCurrentIndex(1);
               },
               {{SETTINGS_ROW_STATION, "19"}, {SETTINGS_ROW_PROTOCOL, "1"}},
               20},
        OkCase{"TypedTcpPort", [](CCommuSetting& d) { d.TcpPortEdit()->setText("65535"); }, {{SETTINGS_ROW_TCP_PORT, "65535"}}, 1},
        OkCase{"AddressesAndMulticast",
               [](CCommuSetting& d) {
                   // Clicking multicast stores cast mode "1". From octets 2 and 3 and To octet 3
                   // are not listed as changed, so the database already holds those texts.
                   d.MulticastRadio()->click();
                   d.IpEdit()->SetAddress({127, 0, 0, 1});
                   d.FromIpEdit()->SetAddress({224, 0, 0, 9});
                   d.ToIpEdit()->SetAddress({239, 255, 0, 200});
               },
               {{SETTINGS_ROW_CAST_MODE, "1"},
                {SETTINGS_ROW_IP_1, "127"}, {SETTINGS_ROW_IP_2, "0"}, {SETTINGS_ROW_IP_3, "0"}, {SETTINGS_ROW_IP_4, "1"},
                {SETTINGS_ROW_FROM_IP_1, "224"}, {SETTINGS_ROW_FROM_IP_4, "9"},
                {SETTINGS_ROW_TO_IP_1, "239"}, {SETTINGS_ROW_TO_IP_2, "255"}, {SETTINGS_ROW_TO_IP_4, "200"}},
               1}),
    [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

class LinkDialogBadTcpPort : public LinkDialog, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkDialogBadTcpPort, IsRefusedAndTheDialogStaysOpenWithNothingChanged)
{
    MessageBoxCapture boxes;
    CCommuSetting dialog;
    // Shown first so that isVisible after OK really tells whether the dialog closed.
    dialog.show();
    // Serial is chosen, yet the port text is still checked; the link type staying 1 shows that a
    // refused OK applies nothing.
    dialog.SerialRadio()->click();
    dialog.TcpPortEdit()->setText(QString::fromUtf8(GetParam()));
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.Texts().size(), 1);
    // The box names the upper bound of the accepted range.
    EXPECT_TRUE(boxes.Texts()[0].contains("65535"));
    EXPECT_EQ(g_LinkType, 1);
    EXPECT_EQ(g_TcpPort, 502);
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_LINK_TYPE), "1");
    // Closes the dialog the refusal left open.
    dialog.reject();
}

// 0 and 65536 sit just outside the range on each side; an empty text gives no number at all.
INSTANTIATE_TEST_SUITE_P(Frame, LinkDialogBadTcpPort, ::testing::Values("0", "", "65536", "99999"));

// ParseTcpPort returns the port for 1..65535 and trims surrounding spaces (" 502 " gives 502). It
// returns 0 for values out of range, a sign, trailing letters, an empty text, an all-zero text and
// digits from another script.
TEST(LinkSettings, TcpPortTextsOutsideTheRangeGiveNoPort)
{
    EXPECT_EQ(ParseTcpPort("1"), 1);
    EXPECT_EQ(ParseTcpPort(" 502 "), 502);
    EXPECT_EQ(ParseTcpPort("65535"), 65535);
    for (const char* bad : {"0", "65536", "-1", "12a", "", "000000", "٥٠٢"})
        EXPECT_EQ(ParseTcpPort(QString::fromUtf8(bad)), 0) << bad;
}

// The station combo and serial radio are edited first, so Cancel has real changes to drop: the
// globals, the station number and the stored station row all keep SetUp's values.
TEST_F(LinkDialog, CancelLeavesEveryVariableAndRow)
{
    CCommuSetting dialog;
    dialog.SerialRadio()->click();
    dialog.StationCombo()->setCurrentIndex(9);
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(g_LinkType, 1);
    EXPECT_EQ(g_StationIndex, 0);
    EXPECT_EQ(g_StationNumber, 1);
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_STATION), "0");
}

// With the database file gone, OK shows two boxes in this order, yet the dialog is still accepted.
// The globals already hold the new choice: station index 4 and number 5. The failed write does not
// roll them back.
TEST_F(LinkDialog, ASaveThatCannotOpenTheDatabaseSaysSoTwiceKeepsTheNewValuesAndCloses)
{
    QFile::remove(DatabasePath());
    MessageBoxCapture boxes;
    CCommuSetting dialog;
    dialog.StationCombo()->setCurrentIndex(4);
    dialog.OkButton()->click();
    EXPECT_EQ(boxes.Texts(), (QStringList{"连接系统数据库失败!", "配置信息导入出错！"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g_StationIndex, 4);
    EXPECT_EQ(g_StationNumber, 5);
}

// An empty file exists at the path, so the database opens but the write fails inside it. The first
// box carries the database's own error text, which is only checked to be non-empty and distinct;
// the dialog's fixed box follows.
TEST_F(LinkDialog, ASaveThatFailsInTheTableShowsItsErrorThenTheDialogsBox)
{
    // A table without the value column: the write fails in the database.
    QFile::remove(DatabasePath());
    {
        QFile file(DatabasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MessageBoxCapture boxes;
    CCommuSetting dialog;
    dialog.OkButton()->click();
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_FALSE(boxes.Texts()[0].isEmpty());
    EXPECT_NE(boxes.Texts()[0], "配置信息导入出错！");
    EXPECT_EQ(boxes.Texts()[1], "配置信息导入出错！");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Help only shows a box; the dialog's result is not checked.
TEST_F(LinkDialog, HelpShowsItsBox)
{
    MessageBoxCapture boxes;
    CCommuSetting dialog;
    dialog.HelpButton()->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"帮助对话框"});
}

// ---- Reading rows 28..46 back ------------------------------------------------------------------------

// Rows 28..46 as a settings table may hold them: numbers with trailing text, signs, words, octets
// beyond 255.
std::vector<QString> LinkRowFixture()
{
    // Starts from the known texts, so rows outside 28..46 stay as in the other tests.
    std::vector<QString> texts = KnownSettingsTexts();
    const char* link[] = {"1", " 12abc", "-3", "TRUE", "2", "1", "192", "300", "-1", "7", "502x",
                          "224", "", "0", "1", "239", "255", "256", "250"};
    // The 19 entries cover rows 28..46, so the count must match both the array and that span.
    for (int i = 0; i < 19; ++i)
        texts[static_cast<size_t>(SETTINGS_ROW_LINK_TYPE + i)] = QString::fromUtf8(link[i]);
    return texts;
}

// Traces the loader's rules. " 12abc" gives 12 (a leading number is read and the rest ignored),
// "TRUE" gives 0, and "502x" gives 502. Octets wrap modulo 256: "300" gives 44, "-1" gives 255,
// "256" gives 0. Station "-3" is kept as -3 without a range check, and the row texts are kept
// exactly as stored.
TEST_F(LinkDialog, LoadLinkSettingsReadsRows28To46WithTheLoadersRules)
{
    const std::vector<QString> texts = LinkRowFixture();
    QFile::remove(DatabasePath());
    WriteSettingsDatabase(DatabasePath(), texts);
    // Rows next to the link range get marker values that must survive the load, showing the loader
    // reads only 28..46.
    g_WorkingFolder = "/kept";
    g_LogCheckErrors = 3;
    g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER] = "/kept";
    g_SettingsRowText[SETTINGS_ROW_LOG_CHECK_ERRORS] = "kept";
    g_LinkType = 0;
    MessageBoxCapture boxes;

    EXPECT_TRUE(LoadLinkSettings());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    for (int r = SETTINGS_ROW_LINK_TYPE; r <= SETTINGS_ROW_TO_IP_4; ++r)
        EXPECT_EQ(g_SettingsRowText[r], texts[static_cast<size_t>(r)]) << r;
    EXPECT_EQ(g_LinkType, 1);
    EXPECT_EQ(g_ComPortIndex, 12);
    EXPECT_EQ(g_StationIndex, -3);
    EXPECT_EQ(g_BaudIndex, 0);
    EXPECT_EQ(g_ProtocolIndex, 2);
    EXPECT_EQ(g_CastMode, 1);
    EXPECT_EQ(g_UnicastIp, (std::array<uint8_t, 4>{192, 44, 255, 7}));
    EXPECT_EQ(g_TcpPort, 502);
    EXPECT_EQ(g_MulticastFromIp, (std::array<uint8_t, 4>{224, 0, 0, 1}));
    EXPECT_EQ(g_MulticastToIp, (std::array<uint8_t, 4>{239, 255, 0, 250}));
    // The rows on either side are not the link's.
    EXPECT_EQ(g_WorkingFolder, "/kept");
    EXPECT_EQ(g_LogCheckErrors, 3);
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_WORKING_FOLDER], "/kept");
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_LOG_CHECK_ERRORS], "kept");
    // The dialog opened now shows what was read.
    CCommuSetting dialog;
    // Port index 12 read from " 12abc" shows as COM13.
    EXPECT_EQ(dialog.PortCombo()->currentText(), "COM13");
    EXPECT_EQ(dialog.IpEdit()->Address(), (std::array<uint8_t, 4>{192, 44, 255, 7}));
}

// With no database, the load returns false with one box and no global changes. With a table cut
// short, rows are applied in order up to the last one present and the rest keep their values.
TEST_F(LinkDialog, LoadLinkSettingsStopsAtTheFirstFailureAndKeepsTheRest)
{
    // No database: the writers' box, nothing read.
    QFile::remove(DatabasePath());
    {
        MessageBoxCapture boxes;
        EXPECT_FALSE(LoadLinkSettings());
        EXPECT_EQ(boxes.Texts(), QStringList{"连接系统数据库失败!"});
        EXPECT_EQ(g_LinkType, 1);
        EXPECT_EQ(g_ComPortIndex, 3);
    }
    // A table that ends after row 35: rows 28..35 are read, the others keep their values.
    std::vector<QString> texts = LinkRowFixture();
    // Keeps indices 0..SETTINGS_ROW_IP_2, so IP octets 3 and 4 and everything after them are
    // absent from the table.
    texts.resize(SETTINGS_ROW_IP_2 + 1);
    WriteSettingsDatabase(DatabasePath(), texts);
    g_TcpPort = 5020;
    g_UnicastIp = {10, 20, 30, 40};
    g_SettingsRowText[SETTINGS_ROW_IP_3] = "30";
    MessageBoxCapture boxes;
    EXPECT_FALSE(LoadLinkSettings());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_FALSE(boxes.Texts()[0].isEmpty());
    EXPECT_EQ(g_ComPortIndex, 12);
    // Octet 1 is 192 and octet 2 is 44 from "300"; octets 3 and 4 keep the 30 and 40 set just
    // before.
    EXPECT_EQ(g_UnicastIp, (std::array<uint8_t, 4>{192, 44, 30, 40}));
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_IP_2], "300");
    EXPECT_EQ(g_SettingsRowText[SETTINGS_ROW_IP_3], "30");
    EXPECT_EQ(g_TcpPort, 5020);
}

// ---- Ports present --------------------------------------------------------------------------------

// A fake device tree: COM1..COM8 mapped to files in a temporary folder, looked at for a user
// without rights of its own.
class PortList : public LinkDialog {
protected:
    // CORVANE_COM1..CORVANE_COM8 name tty1..tty8 in the temporary folder, but no file exists until
    // MakeDevice creates it. Scans look at COM1..COM8 and at by-id and sys folders inside that
    // folder; the sys folder is never created here. User 4321, with only group 4321, does not own
    // the files, so only their "other" bits grant it access. The previous scan roots are kept for
    // TearDown.
    void SetUp() override
    {
        LinkDialog::SetUp();
        ASSERT_TRUE(devDir.isValid());
        QDir(devDir.path()).mkdir("by-id");
        for (unsigned n = 1; n <= kPorts; ++n) {
            // Each ScopedEnv holds one variable; clearing the vector in TearDown releases them
            // after the scan roots are put back.
            env.emplace_back("CORVANE_COM" + std::to_string(n));
            env.back().Set(Device(n).toStdString());
        }
        platform::PortScanRoots roots;
        roots.byIdFolder = devDir.filePath("by-id");
        roots.sysTtyFolder = devDir.filePath("sys");
        roots.highestPort = kPorts;
        roots.user = platform::PortUser{4321, {4321}};
        before = CCommuSetting::SetPortScanRoots(roots);
    }
    void TearDown() override
    {
        // Closing the descriptor also drops the flock taken on COM5.
        if (lockFd >= 0)
            ::close(lockFd);
        CCommuSetting::SetPortScanRoots(before);
        env.clear();
        LinkDialog::TearDown();
    }
    // The file that CORVANE_COM<n> names.
    QString Device(unsigned n) const { return devDir.filePath(QStringLiteral("tty%1").arg(n)); }
    void MakeDevice(unsigned n, QFile::Permissions perms)
    {
        QFile file(Device(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(perms));
    }
    // Each top-level row as "column0|column1": its position, counted from 0, and the port's label.
    static QStringList Rows(const CCommuSetting& dialog)
    {
        QStringList rows;
        for (int i = 0; i < dialog.PortList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.PortList()->topLevelItem(i);
            rows << item->text(0) + "|" + item->text(1);
        }
        return rows;
    }

    static constexpr unsigned kPorts = 8;
    // No group bits: for the scan user the "other" bits are what grant read and write.
    static constexpr QFile::Permissions kEveryone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther;
    QTemporaryDir devDir;
    std::vector<ScopedEnv> env;
    platform::PortScanRoots before;
    int lockFd = -1;
};

// COM5 is locked exclusively and still listed: being present is enough. COM7 is shown by its by-id
// link rather than its tty path. Labels read "COMn", two spaces, then the path, and rows follow
// the COM number.
TEST_F(PortList, ListsPresentPortsAlsoWhenBusyAndNamesTheUserWithoutRights)
{
    MakeDevice(2, kEveryone);
    MakeDevice(5, kEveryone);
    MakeDevice(7, kEveryone);
    // COM5 is held by another program.
    lockFd = ::open(QFile::encodeName(Device(5)).constData(), O_RDWR);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    // COM7 has a stable name.
    ASSERT_TRUE(QFile::link(Device(7), devDir.filePath("by-id/usb-FTDI_FT232R-if00-port0")));

    {
        CCommuSetting dialog;
        // With every device readable and writable by others, the permission label stays hidden.
        EXPECT_EQ(Rows(dialog), (QStringList{"0|COM2  " + Device(2), "1|COM5  " + Device(5),
                                             "2|COM7  " + devDir.filePath("by-id/usb-FTDI_FT232R-if00-port0")}));
        EXPECT_TRUE(dialog.PermissionLabel()->isHidden());
    }
    // A device this user may not open is present, and the dialog says so in one line.
    MakeDevice(3, QFile::ReadOwner | QFile::WriteOwner);
    CCommuSetting dialog;
    EXPECT_EQ(Rows(dialog).size(), 4);
    // Owner-only COM3 falls into position 1, between COM2 and COM5.
    EXPECT_EQ(Rows(dialog)[1], "1|COM3  " + Device(3));
    EXPECT_FALSE(dialog.PermissionLabel()->isHidden());
    EXPECT_TRUE(dialog.PermissionLabel()->text().contains("COM3"));
    EXPECT_FALSE(dialog.PermissionLabel()->text().contains('\n'));
}

// No refresh call is made between the file changes and the checks, so the shown dialog must notice
// devices appearing and vanishing on its own.
TEST_F(PortList, FollowsAdaptersPluggedInAndRemovedWhileOpen)
{
    MakeDevice(1, kEveryone);
    CCommuSetting dialog;
    dialog.show();
    ASSERT_EQ(Rows(dialog), QStringList{"0|COM1  " + Device(1)});
    // Runs the event loop in 20 ms steps until the list has count rows or 10 s pass, and reports
    // whether the count was reached.
    auto waitFor = [&](int count) {
        const QDeadlineTimer deadline(10000);
        while (Rows(dialog).size() != count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Rows(dialog).size() == count;
    };
    MakeDevice(4, kEveryone);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(Rows(dialog)[1], "1|COM4  " + Device(4));
    ASSERT_TRUE(QFile::remove(Device(1)));
    ASSERT_TRUE(waitFor(1));
    // After COM1 goes, COM4 is renumbered to position 0.
    EXPECT_EQ(Rows(dialog), QStringList{"0|COM4  " + Device(4)});
}

// Clicks row of the dialog's port list as the mouse does.
void ClickPortRow(CCommuSetting& dialog, int row)
{
    QTreeWidget* list = dialog.PortList();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    ASSERT_TRUE(rect.isValid()) << row;
    LeftClick(list->viewport(), rect.center());
}

// Serial devices that no COM number maps to (a 17th USB adapter, a Bluetooth port, a vendor's
// own tty name) are listed with their paths and take a free number once chosen.
TEST_F(PortList, DevicesOutsideTheComTableAreListedAndGetAFreeNumberWhenChosen)
{
    // COM9 is the only number without a device: its table device is absent (the scan looks at
    // COM1..COM9; COM1..COM8 are mapped by the fixture).
    if (QFileInfo::exists("/dev/ttyUSB8"))
        GTEST_SKIP() << "/dev/ttyUSB8 is here, so COM9 is not free";
    ScopedEnv com9("CORVANE_COM9");
    com9.Unset();
    platform::PortScanRoots roots;
    roots.byIdFolder = devDir.filePath("by-id");
    roots.sysTtyFolder = devDir.filePath("sys");
    // Devices are also looked for directly in the temporary folder, the place unmapped names like
    // ttyUSB16 are found.
    roots.devFolder = devDir.path();
    roots.highestPort = 9;
    roots.user = platform::PortUser{4321, {4321}};
    CCommuSetting::SetPortScanRoots(roots);

    // The device tree: serial devices have a device behind their tty, consoles have none, and a
    // ttyS without a UART does not count. A Bluetooth port bound but not connected has no device
    // behind it yet (it comes with the connection the open makes): it counts all the same.
    auto sysEntry = [&](const QString& name, bool device) {
        QDir(devDir.path()).mkpath(QStringLiteral("sys/%1%2").arg(name, device ? "/device" : ""));
    };
    auto makeDevice = [&](const QString& name) {
        QFile file(devDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(kEveryone));
    };
    // tty0 and rfcomm0 get no device subfolder, and ttyS3 gets one whose type file holds 0. tty0
    // and ttyS3 are left out while rfcomm0 is listed. ttyUSB16 and ttyCH341USB0 have no COM
    // number, so they are listed by path alone.
    for (const char* name : {"ttyUSB16", "rfcomm0", "ttyCH341USB0", "tty2", "tty0", "ttyS3"}) {
        makeDevice(QString::fromLatin1(name));
        sysEntry(QString::fromLatin1(name), QByteArray(name) != "tty0" && QByteArray(name) != "rfcomm0");
    }
    QFile type(devDir.filePath("sys/ttyS3/type"));
    ASSERT_TRUE(type.open(QIODevice::WriteOnly));
    type.write("0\n");
    type.close();
    // tty2 is COM2's device: listed under its number only.
    const QString dev = devDir.path() + "/";

    MessageBoxCapture boxes;
    CCommuSetting dialog;
    dialog.resize(900, 700);
    dialog.show();
    // Numbered rows come first, then the unnumbered ones in name order.
    EXPECT_EQ(Rows(dialog), (QStringList{"0|COM2  " + dev + "tty2", "1|" + dev + "rfcomm0", "2|" + dev + "ttyCH341USB0",
                                         "3|" + dev + "ttyUSB16"}));

    // Choosing the 17th adapter maps it to COM9 in the profile and selects COM9.
    ClickPortRow(dialog, 3);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(platform::OpenProfile().value("SerialPorts/COM9").toString(), dev + "ttyUSB16");
    EXPECT_EQ(platform::ComPortPath(9), dev + "ttyUSB16");
    EXPECT_EQ(dialog.PortCombo()->currentText(), "COM9");
    EXPECT_EQ(Rows(dialog), (QStringList{"0|COM2  " + dev + "tty2", "1|COM9  " + dev + "ttyUSB16",
                                         "2|" + dev + "rfcomm0", "3|" + dev + "ttyCH341USB0"}));
    ASSERT_NE(dialog.PortList()->currentItem(), nullptr);
    EXPECT_EQ(dialog.PortList()->currentItem()->text(1), "COM9  " + dev + "ttyUSB16");

    // A numbered port chosen selects its number; with no number left the user is told so.
    ClickPortRow(dialog, 0);
    EXPECT_EQ(dialog.PortCombo()->currentText(), "COM2");
    ClickPortRow(dialog, 2);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(dev + "rfcomm0")) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(dialog.PortCombo()->currentText(), "COM2");

    // OK stores the number chosen.
    ClickPortRow(dialog, 1);
    dialog.OkButton()->click();
    EXPECT_EQ(g_ComPortIndex, 8);
    EXPECT_EQ(ReadSettingsRow(DatabasePath(), SETTINGS_ROW_COM_PORT), "8");
}

// COM1 names /dev/ttyS0. It is left out while its sys entry is missing and while the type file
// holds 0, and is listed once the type is 4. The by-id folder does not exist, so no stable name
// can add it.
TEST(PortScan, SerialDevicesCountOnlyWithAUartBehindThem)
{
    if (!QFileInfo::exists("/dev/ttyS0"))
        GTEST_SKIP() << "no /dev/ttyS0 here";
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    ScopedEnv com1("CORVANE_COM1", "/dev/ttyS0");
    platform::PortScanRoots roots;
    roots.sysTtyFolder = sys.path();
    roots.byIdFolder = sys.filePath("none");
    roots.highestPort = 1;
    EXPECT_TRUE(platform::ListPresentComPorts(roots).empty());
    QDir(sys.path()).mkpath("ttyS0");
    QFile type(sys.filePath("ttyS0/type"));
    ASSERT_TRUE(type.open(QIODevice::WriteOnly));
    type.write("0\n");
    type.close();
    EXPECT_TRUE(platform::ListPresentComPorts(roots).empty());
    // Truncate drops the earlier "0" before the new type is written.
    ASSERT_TRUE(type.open(QIODevice::WriteOnly | QIODevice::Truncate));
    type.write("4\n");
    type.close();
    ASSERT_EQ(platform::ListPresentComPorts(roots).size(), 1u);
}

// As the cases show, only one class of bits is checked, and it needs read and write. Owner 1000
// with 0460 is refused although group 20 could write, since the owner's bits come first. A group
// match uses the group bits; otherwise the "other" bits apply. User 0 gets through even with mode
// 0000.
TEST(PortScan, RightsFollowOwnerGroupAndOthers)
{
    const platform::PortUser user{1000, {1000, 20}};
    EXPECT_TRUE(platform::MayOpenDevice(1000, 5, 0600, user));
    EXPECT_FALSE(platform::MayOpenDevice(1000, 20, 0460, user));  // the owner's own bits count
    EXPECT_TRUE(platform::MayOpenDevice(0, 20, 0660, user));
    EXPECT_FALSE(platform::MayOpenDevice(0, 20, 0640, user));
    EXPECT_FALSE(platform::MayOpenDevice(0, 21, 0660, user));
    EXPECT_TRUE(platform::MayOpenDevice(0, 21, 0666, user));
    EXPECT_TRUE(platform::MayOpenDevice(0, 0, 0000, platform::PortUser{0, {0}}));
}

// ---- A typed device path ----------------------------------------------------------------------------

TEST_F(LinkDialog, ATypedDevicePathMappedToAComNumberIsWhatTheNextConnectOpens)
{
    // The simulated drive provides the device path that is mapped below and opened by the connect.
    sim::DriveSim drive{1};
    ASSERT_TRUE(drive.Start());
    ScopedEnv com9("CORVANE_COM9");
    com9.Unset();
    MessageBoxCapture boxes;
    OutputCapture output;
    {
        CCommuSetting dialog;
        dialog.SerialRadio()->click();
        // Index 8 is COM9, whose environment entry was just removed.
        dialog.PortCombo()->setCurrentIndex(8);
        // A path that is not there is refused.
        dialog.DevicePathEdit()->setText("/dev/nothing-here-at-all");
        // A path that does not exist is refused with one box, and COM9's mapping is left as it
        // was.
        dialog.MapButton()->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"设备不存在：/dev/nothing-here-at-all"});
        EXPECT_NE(platform::ComPortPath(9), "/dev/nothing-here-at-all");
        dialog.DevicePathEdit()->setText(QString::fromStdString(drive.SlavePath()));
        dialog.MapButton()->click();
        // Still one box: mapping an existing path adds none.
        EXPECT_EQ(boxes.Texts().size(), 1);
        EXPECT_EQ(platform::ComPortPath(9), QString::fromStdString(drive.SlavePath()));
        dialog.OkButton()->click();
    }
    EXPECT_EQ(g_LinkType, 0);
    EXPECT_EQ(g_ComPortIndex, 8);
    // Connects with the stored link settings: index 8 opens COM9, which now resolves to the
    // drive's path, and g_ComPortNumber reports 9.
    ConnectSerial();
    EXPECT_EQ(g_SerialConnected, 1);
    EXPECT_EQ(g_ComPortNumber, 9);
    EXPECT_TRUE(output.LinesOfTab(1).contains("========== 串口链接成功！=========="));
    DisconnectSerial();
    drive.Stop();
}

// ---- From the real frame --------------------------------------------------------------------------

class LinkDialogFromFrame : public LinkDialog {
protected:
    // Runs open, then act on the link settings dialog once it is the modal window; closes it.
    bool OpenAnd(const std::function<void()>& open, const std::function<void(CCommuSetting&)>& act)
    {
        // Returns RunWithModal's result; callers assert on it.
        return RunWithModal<CCommuSetting>(open, act);
    }
    // Sends press and release straight to target. For F the press carries "F" with any modifier
    // and "f" without, so the letter looks typed. The release carries no text.
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_F ? (modifiers ? "F" : "f") : QString());
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &release);
    }
};

TEST_F(LinkDialogFromFrame, TheRibbonAndTheTreeOpenItAndShiftFAsksForTheSmoothingFilter)
{
    // A full frame on the home view, with an observer that records every frame message id in
    // order.
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    frame->show();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    EXPECT_TRUE(frame->HasDialog(FrameDialog::CommuSetting));
    std::vector<int> messages;
    frame->SetFrameMessageObserver([&](int msg, qintptr, qintptr) { messages.push_back(msg); });

    // The smoothing filter dialog that Shift+F opens is closed as soon as it shows.
    QString filterDialog;
    // Polls the active modal widget every 10 ms and rejects it when its class is CRVSmoothFilter,
    // recording that it appeared, so the filter dialog cannot block the test.
    QTimer filterCloser;
    filterCloser.setInterval(10);
    QObject::connect(&filterCloser, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && QString::fromLatin1(modal->metaObject()->className()) == QStringLiteral("CRVSmoothFilter")) {
            filterDialog = QStringLiteral("CRVSmoothFilter");
            static_cast<QDialog*>(modal)->reject();
        }
    });
    filterCloser.start();

    QWidget* owner = nullptr;
    ASSERT_TRUE(OpenAnd([&] { frame->GetRibbonBar()->Activate(ID_CMD_COMMU_SETTING); },
                        [&](CCommuSetting& d) {
                            // The dialog's parent must be the frame.
                            owner = d.parentWidget();
                            // F alone, then Shift+F on a control inside the dialog.
                            d.StationCombo()->setFocus();
                            Key(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_F, Qt::NoModifier);
                            QCoreApplication::processEvents();
                            // F without Shift must not have asked for the filter by the time
                            // pending events are processed.
                            EXPECT_TRUE(std::find(messages.begin(), messages.end(), WM_SHOW_SMOOTH_FILTER) == messages.end());
                            Key(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_F, Qt::ShiftModifier);
                        }));
    EXPECT_EQ(owner, frame.get());
    // One 10 s deadline covers both waits: first for the request message, then for the filter
    // dialog to show and be closed.
    const QDeadlineTimer deadline(10000);
    while (std::count(messages.begin(), messages.end(), WM_SHOW_SMOOTH_FILTER) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_SHOW_SMOOTH_FILTER), 1);
    while (filterDialog.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    filterCloser.stop();
    EXPECT_EQ(filterDialog, QStringLiteral("CRVSmoothFilter"));

    // The navigation tree's entry is live and opens the same dialog.
    QTreeWidgetItem* entry = nullptr;
    // Keeps the last matching item found anywhere in the tree.
    for (QTreeWidgetItem* item : frame->GetNavPane()->Tree()->findItems("Communication Setting", Qt::MatchRecursive))
        entry = item;
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->flags() & Qt::ItemIsEnabled);
    bool fromTree = false;
    // Double-clicking the entry must open the same dialog type; act only marks that it ran.
    EXPECT_TRUE(OpenAnd([&] { frame->GetNavPane()->OnTreeDoubleClick(entry); }, [&](CCommuSetting&) { fromTree = true; }));
    EXPECT_TRUE(fromTree);
    // Removed because the observer writes into a vector local to this test.
    frame->SetFrameMessageObserver({});
}

// Types text into target key by key, as a keyboard does (Shift for capitals and the underscore).
void TypeKeys(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        const bool shift = c.isUpper() || c == QLatin1Char('_');
        const int key = c.toUpper().unicode();
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// The path contains several capital F's, typed with Shift. None may request the filter, and the
// edit must end holding the path exactly.
TEST_F(LinkDialogFromFrame, ACapitalFTypedIntoATextEditIsALetterNotTheSmoothingFilter)
{
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->IsCreated());
    frame->show();
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    std::vector<int> messages;
    frame->SetFrameMessageObserver([&](int msg, qintptr, qintptr) { messages.push_back(msg); });
    auto filterRequests = [&] { return std::count(messages.begin(), messages.end(), WM_SHOW_SMOOTH_FILTER); };
    // A smoothing filter dialog that opens anyway is closed at once.
    QTimer filterCloser;
    QObject::connect(&filterCloser, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && QString::fromLatin1(modal->metaObject()->className()) == QStringLiteral("CRVSmoothFilter"))
            static_cast<QDialog*>(modal)->reject();
    });
    filterCloser.start(10);

    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_AF0K1F-if00-port0");
    QString typed;
    ASSERT_TRUE(OpenAnd([&] { frame->GetRibbonBar()->Activate(ID_CMD_COMMU_SETTING); },
                        [&](CCommuSetting& d) {
                            // The dialog is made active so the focus call takes effect; the assert
                            // checks that it did.
                            QApplication::setActiveWindow(&d);
                            d.DevicePathEdit()->setFocus();
                            ASSERT_EQ(QApplication::focusWidget(), d.DevicePathEdit());
                            TypeKeys(d.DevicePathEdit(), path);
                            typed = d.DevicePathEdit()->text();
                            // The other text edits of the dialog: the TCP port and an address octet.
                            d.TcpPortEdit()->setFocus();
                            TypeKeys(d.TcpPortEdit(), QStringLiteral("F"));
                            // Octet 3 is one of the address's spin boxes, so Shift+F is also tried
                            // on a numeric control.
                            QSpinBox* octet = d.IpEdit()->Octet(3);
                            octet->setFocus();
                            ASSERT_EQ(QApplication::focusWidget(), octet);
                            TypeKeys(octet, QStringLiteral("F"));
                            // Shift+F on a list is still the request: it comes after any
                            // earlier one would have.
                            d.StationCombo()->setFocus();
                            // The only real request. Typed letters would have asked earlier, so
                            // once this one arrives any request from them has already been
                            // counted.
                            Key(QApplication::focusWidget(), Qt::Key_F, Qt::ShiftModifier);
                        }));
    EXPECT_EQ(typed, path);
    const QDeadlineTimer deadline(10000);
    // Stops at the first request; the extra processEvents lets any later request land before
    // counting.
    while (filterRequests() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    // One request: the one from the list, none from the letters typed.
    EXPECT_EQ(filterRequests(), 1);
    filterCloser.stop();
    frame->SetFrameMessageObserver({});
}

} // namespace
