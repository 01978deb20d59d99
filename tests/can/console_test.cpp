// The CANopen console against the simulated node on virtualcan: the connect probe and identity
// check, each fixed sequence's frames as the node sees them, SDO confirmations and aborts in the
// list, hand-typed frames, the "CAN2" rule, closing, and closing during traffic.
#include "canfixture.h"

#include "link/canframelist.h"
#include "link/canopendlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace {

// The exact box texts for a successful open and for a refused device.
const QString kOpened = QStringLiteral("打开成功!\n启动CAN成功!");
const QString kNotSupported = QStringLiteral("设备不支持!\n请确认目标ID、波特率、驱动器型号");

// One expected frame: its identifier and its data as spaced upper-case hex, the form HexOf
// produces.
struct Expected {
    uint32_t id;
    const char* data;
};

// Both overloads reduce frames to (id, hex text) pairs, so the node's log and the expectation
// compare in one EXPECT_EQ and a mismatch prints readable bytes.
std::vector<std::pair<uint32_t, std::string>> Frames(const std::vector<sim::CanFrame>& frames)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& f : frames)
        out.emplace_back(f.id, HexOf(f.data));
    return out;
}

std::vector<std::pair<uint32_t, std::string>> Frames(const std::vector<Expected>& frames)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& f : frames)
        out.emplace_back(f.id, f.data);
    return out;
}

// The rows of the list as "Tx-Rx ID Data".
QStringList Rows(const CCanFrameListModel& list)
{
    // Columns 3, 4 and 8 are Tx-Rx, ID and Data. The data cell ends with a space after its last
    // byte, hence trimmed(), e.g. "Receive 00000581 43 18 10 01 56 43 52 00".
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r)
        out << list.CellText(r, 3) + QLatin1Char(' ') + list.CellText(r, 4) + QLatin1Char(' ') +
                   list.CellText(r, 8).trimmed();
    return out;
}

// An exact match of one whole row text; a partial row does not count.
bool ListHas(const CCanFrameListModel& list, const QString& row) { return Rows(list).contains(row); }

} // namespace

class Console : public CanTest {};

// ---- connect probe ---------------------------------------------------------------------------------

TEST_F(Console, TheExpectedNodeConnectsAndItsAnswersAreListed)
{
    StartNode();
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console), QStringList{kOpened});
    EXPECT_TRUE(console->Session()->IsReceiving());

    // The probe as the node saw it: node guarding, then the three identity uploads.
    ASSERT_TRUE(node->WaitForReceived(4, 5000));
    // 0x701 is 0x700 plus node 1 and carries no data. The uploads go to 0x600 plus node 1 with
    // command 40, index bytes 18 10 (0x1018 little-endian) and sub-index 1, 2 and 3.
    const std::vector<Expected> probe = {{0x701, ""},
                                         {0x601, "40 18 10 01 00 00 00 00"},
                                         {0x601, "40 18 10 02 00 00 00 00"},
                                         {0x601, "40 18 10 03 00 00 00 00"}};
    EXPECT_EQ(Frames(node->Received()), Frames(probe));

    // Answers are listed from the worker asynchronously, so the GUI thread is pumped until three
    // rows are there.
    ASSERT_TRUE(PumpUntil([&] { return console->FrameList()->rowCount() >= 3; }));
    const CCanFrameListModel& list = *console->FrameList();
    // Replies come on 0x581 (0x580 plus node 1) with command 43. The four value bytes 56 43 52 00
    // read little-endian as 0x00524356, the vendor the log reports.
    EXPECT_TRUE(ListHas(list, QStringLiteral("Receive 00000581 43 18 10 01 56 43 52 00")));
    // 20 06 00 00 is product 0x000620, the value the refusal test's log names as expected.
    EXPECT_TRUE(ListHas(list, QStringLiteral("Receive 00000581 43 18 10 02 20 06 00 00")));
    // 02 00 01 00 is revision 0x00010002, reported as "010002".
    EXPECT_TRUE(ListHas(list, QStringLiteral("Receive 00000581 43 18 10 03 02 00 01 00")));
    EXPECT_TRUE(output.LinesOfTab(1).join('\n').contains(QStringLiteral("厂商 524356")));
}

TEST_F(Console, ANodeOfAnotherProductIsRefusedAndTheDeviceClosed)
{
    sim::CanOpenNode::Options options;
    // Only the product differs from the identity the console expects by default, and that alone
    // refuses the node.
    options.identity.product = 0x000999;
    StartNode(options);
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console), QStringList{kNotSupported});
    EXPECT_FALSE(console->Session()->IsReceiving());
    EXPECT_FALSE(console->Session()->Adapter().IsOpen());
    const QString log = output.LinesOfTab(1).join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("产品 000999（应为 000620）"))) << log.toStdString();
    // What the node answered is still shown.
    ASSERT_TRUE(PumpUntil([&] { return ListHas(*console->FrameList(), "Receive 00000581 43 18 10 02 99 09 00 00"); }));
}

TEST_F(Console, AnExpectedIdentityFromTheProfileDecides)
{
    sim::CanOpenNode::Options options;
    options.identity.vendor = 0x00ABCDEF;
    StartNode(options);
    CanIdentity expect;
    // The console is told to expect the node's changed vendor, so the probe matches and the
    // connect succeeds.
    expect.vendor = 0xABCDEF;
    auto console = MakeConsole(expect);
    EXPECT_EQ(Connect(*console), QStringList{kOpened});
}

TEST_F(Console, AnotherRevisionAloneIsAcceptedAndReported)
{
    sim::CanOpenNode::Options options;
    // Only the revision differs. The connect still succeeds, and the log gives both the node's
    // 020000 and the expected 010002.
    options.identity.revision = 0x00020000;
    StartNode(options);
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console), QStringList{kOpened});
    EXPECT_TRUE(output.LinesOfTab(1).join('\n').contains(QStringLiteral("版本 020000（应为 010002）")));
}

TEST_F(Console, ASilentNodeOrAnotherTargetIsRefused)
{
    // A short probe timeout keeps the silent case quick. TearDown restores the value that SetUp
    // saved.
    CanOpenSession::s_probeTimeoutMs = 300;
    sim::CanOpenNode::Options options;
    options.silent = true;
    StartNode(options);
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console), QStringList{kNotSupported});
    EXPECT_TRUE(output.LinesOfTab(1).join('\n').contains(QStringLiteral("厂商 无应答")));
    // The silent node is removed before an answering one is started on the same bus.
    node.reset();

    // Node 1 answers, but the target is node 2.
    StartNode();
    // The node answers as node 1, so the probe for node 2 gets no reply and the console is refused
    // and stops receiving.
    EXPECT_EQ(Connect(*console, 2), QStringList{kNotSupported});
    EXPECT_FALSE(console->Session()->IsReceiving());
}

TEST_F(Console, Target20ProbesNode20)
{
    sim::CanOpenNode::Options options;
    options.nodeId = 20;
    StartNode(options);
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console, 20), QStringList{kOpened});
    ASSERT_TRUE(node->WaitForReceived(4, 5000));
    // 20 is 0x14, so guarding goes to 0x700 + 0x14 = 0x714 and the first upload to 0x614.
    EXPECT_EQ(node->Received()[0].id, 0x714u);
    EXPECT_EQ(node->Received()[1].id, 0x614u);
    // The reply identifier is 0x580 + 0x14 = 0x594, and it carries the same vendor bytes as node
    // 1's.
    ASSERT_TRUE(PumpUntil([&] { return ListHas(*console->FrameList(), "Receive 00000594 43 18 10 01 56 43 52 00"); }));
}

TEST_F(Console, AConnectFailureNamesTheInterface)
{
    platform::CanAdapterConfig config;
    config.plugin = QStringLiteral("socketcan");
    // An interface name the socketcan plugin is not expected to find. Either the init step or the
    // start step may fail, so both prefixes are accepted, and the box must name the interface.
    config.interfaces[0] = QStringLiteral("corvanecan7");
    CCanOpenDlg console(config, CanIdentity{});
    const QStringList texts = Connect(console);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("初始化CAN1 失败!\n")) ||
                texts[0].startsWith(QStringLiteral("启动CAN1 失败!\n")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("corvanecan7")));
    EXPECT_FALSE(console.Session()->IsReceiving());
}

TEST_F(Console, ASecondConnectKeepsOneWorkerAndStillLists)
{
    StartNode();
    auto console = MakeConsole();
    EXPECT_EQ(Connect(*console), QStringList{kOpened});
    // Connecting again on an open console gives the same success box.
    EXPECT_EQ(Connect(*console), QStringList{kOpened});
    EXPECT_TRUE(console->Session()->IsReceiving());
    // A frame sent after the second connect must still be listed, so the receiving path works
    // after a reconnect.
    node->Send({0x181, Hex("01 02"), false});
    ASSERT_TRUE(PumpUntil([&] { return ListHas(*console->FrameList(), "Receive 00000181 01 02"); }));
}

// ---- fixed sequences -------------------------------------------------------------------------------

struct SequenceCase {
    const char* name;
    // A pointer to the console slot the case presses.
    void (CCanOpenDlg::*press)();
    std::vector<Expected> frames;  // node 1
};

// gtest prints the case by its name instead of its raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

std::vector<Expected> TpdoFrames()
{
    std::vector<Expected> out;
    for (uint32_t id : {0x601u, 0x602u}) {
        // Command 2F writes one byte and 23 writes four. The mapping writes hold the mapped
        // object, its sub-index and its bit length little-endian: 10 00 FF 60 maps 0x60FF sub 0
        // with 16 bits.
        const std::vector<Expected> part = {
            {id, "2F 00 16 00 00 00 00 00"}, {id, "23 00 16 01 10 00 FF 60"}, {id, "2F 00 16 00 01 00 00 00"},
            {id, "2F 00 1A 00 00 00 00 00"}, {id, "23 00 1A 01 20 00 69 60"}, {id, "23 00 1A 02 20 00 63 60"},
            {id, "2F 00 1A 00 02 00 00 00"}, {id, "2F 00 18 02 01 00 00 00"}, {id, "2F 01 1A 00 00 00 00 00"},
            {id, "23 01 1A 01 10 00 0A 50"}, {id, "23 01 1A 02 10 00 02 50"}, {id, "2F 01 1A 00 02 00 00 00"},
            {id, "2F 01 18 02 01 00 00 00"}};
        // The same 13 writes go to node 1 and then node 2, 26 frames in all.
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<Expected> RpdoFrames()
{
    std::vector<Expected> out;
    // 200 rounds of three frames, 600 in all. E8 03 00 00 is 1000 little-endian, and the 0x080
    // frame carries no data.
    for (int i = 0; i < 200; ++i) {
        out.push_back({0x201, "E8 03 00 00"});
        out.push_back({0x202, "E8 03 00 00"});
        out.push_back({0x080, ""});
    }
    return out;
}

class Sequence : public CanTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, SendsExactlyItsFramesInOrderAndListsThem)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    // Waiting for the four probe frames and then clearing the log leaves Received holding only the
    // sequence's frames.
    ASSERT_TRUE(node->WaitForReceived(4, 5000));
    node->ClearLog();
    // The result is not checked; the wait only lets the probe answers be listed before the row
    // count is taken. before then keeps probe rows out of sentRows.
    PumpUntil([&] { return console->FrameList()->rowCount() >= 3; });
    const int before = console->FrameList()->rowCount();

    const SequenceCase& c = GetParam();
    (console.get()->*c.press)();
    // The generous timeout covers the longest case, 600 frames with a gap between each.
    ASSERT_TRUE(console->Session()->WaitUntilSent(60000));
    ASSERT_TRUE(node->WaitForReceived(c.frames.size(), 10000));
    EXPECT_EQ(Frames(node->Received()), Frames(c.frames));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    // Every frame sent is listed as a standard data frame on CAN1, in order.
    auto sentRows = [&] {
        QStringList out;
        for (int r = before; r < console->FrameList()->rowCount(); ++r)
            if (console->FrameList()->CellText(r, 3) == QStringLiteral("Send"))
                out << console->FrameList()->CellText(r, 4) + QLatin1Char(' ') +
                           console->FrameList()->CellText(r, 8).trimmed();
        return out;
    };
    ASSERT_TRUE(PumpUntil([&] { return sentRows().size() >= static_cast<int>(c.frames.size()); }));
    QStringList expectedRows;
    for (const Expected& e : c.frames)
        expectedRows << QStringLiteral("%1 %2").arg(e.id, 8, 16, QLatin1Char('0')).toUpper().arg(QString::fromLatin1(e.data));
    EXPECT_EQ(sentRows(), expectedRows);
    const int last = console->FrameList()->rowCount() - 1;
    // CANIndex "0" on the last row shows the frames went out on CAN1.
    EXPECT_EQ(console->FrameList()->CellText(last, 2), QStringLiteral("0"));
}

// Each instance is named after its case, e.g. "ModePP". The 0x000 frame "01 01" is an NMT command
// for node 1, and 2F 60 60 writes the one-byte object 0x6060.
INSTANTIATE_TEST_SUITE_P(
    All, Sequence,
    ::testing::Values(
        SequenceCase{"ModePP", &CCanOpenDlg::OnModePP,
                     {{0x000, "01 01"},
                      {0x601, "2F 60 60 00 01 00 00 00"},
                      {0x601, "23 83 60 00 64 00 00 00"},
                      {0x601, "23 84 60 00 64 00 00 00"},
                      {0x601, "2B 93 60 01 01 00 00 00"},
                      {0x601, "2B 93 60 02 01 00 00 00"}}},
        SequenceCase{"ModePV", &CCanOpenDlg::OnModePV,
                     {{0x000, "01 01"},
                      {0x601, "2F 60 60 00 03 00 00 00"},
                      {0x601, "23 83 60 00 E8 03 00 00"},
                      {0x601, "23 84 60 00 E8 03 00 00"}}},
        SequenceCase{"ModePT", &CCanOpenDlg::OnModePT,
                     {{0x000, "01 01"}, {0x601, "2F 60 60 00 04 00 00 00"}, {0x601, "23 87 60 00 E8 03 00 00"}}},
        SequenceCase{"PositionTrigger", &CCanOpenDlg::OnPositionTrigger,
                     {{0x601, "23 7A 60 00 60 EA 00 00"},
                      {0x601, "23 81 60 00 B8 0B 00 00"},
                      {0x601, "2B 40 60 00 0F 00 00 00"},
                      {0x601, "2B 40 60 00 5F 00 00 00"},
                      {0x601, "2B 40 60 00 4F 00 00 00"}}},
        SequenceCase{"SetSpeed", &CCanOpenDlg::OnSetSpeed, {{0x601, "23 FF 60 00 64 00 00 00"}}},
        SequenceCase{"SetTorque", &CCanOpenDlg::OnSetTorque, {{0x601, "23 71 60 00 64 00 00 00"}}},
        SequenceCase{"Enable", &CCanOpenDlg::OnEnable,
                     {{0x601, "2B 40 60 00 06 00 00 00"},
                      {0x601, "2B 40 60 00 07 00 00 00"},
                      {0x601, "2B 40 60 00 0F 00 00 00"}}},
        SequenceCase{"Disable", &CCanOpenDlg::OnDisable, {{0x601, "2B 40 60 00 07 00 00 00"}}},
        SequenceCase{"TpdoConfig", &CCanOpenDlg::OnTpdoConfig, TpdoFrames()},
        SequenceCase{"RpdoConfig", &CCanOpenDlg::OnRpdoConfig, RpdoFrames()}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(Console, TheNodeConfirmsEachDownloadAndTakesTheValues)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    // Typed little-endian: 10 27 is 0x2710, 10000.
    console->PositionEdit()->setText(QStringLiteral("10 27"));   // 10000
    console->OnModePP();
    console->OnPositionTrigger();
    console->OnEnable();
    ASSERT_TRUE(console->Session()->WaitUntilSent(20000));
    const CCanFrameListModel& list = *console->FrameList();
    // A 60 reply confirms a download. The three presses make 5 + 5 + 3 = 13 SDO writes, and the
    // NMT frame gets no confirmation.
    ASSERT_TRUE(PumpUntil([&] { return ListHas(list, "Receive 00000581 60 40 60 00 00 00 00 00"); }));
    ASSERT_TRUE(PumpUntil([&] { return Rows(list).filter("Receive 00000581 60 ").size() >= 13; }));
    EXPECT_TRUE(ListHas(list, "Receive 00000581 60 60 60 00 00 00 00 00"));
    EXPECT_TRUE(ListHas(list, "Receive 00000581 60 7A 60 00 00 00 00 00"));
    // No reply starting with 80, so no write was aborted.
    EXPECT_EQ(Rows(list).filter("Receive 00000581 80").size(), 0);

    // Operational after the "01 01" NMT frame that OnModePP sends first.
    EXPECT_EQ(node->NmtState(), sim::kNmtOperational);
    EXPECT_EQ(node->Object(0x6060, 0), 1u);
    // 0x6061 follows the mode 1 written to 0x6060.
    EXPECT_EQ(node->Object(0x6061, 0), 1u);
    EXPECT_EQ(node->Object(0x607A, 0), 10000u);
    // The position trigger's second write, B8 0B 00 00, is 3000.
    EXPECT_EQ(node->Object(0x6081, 0), 3000u);
    // The last controlword write is OnEnable's 0x0F, after the trigger's 0x5F and 0x4F.
    EXPECT_EQ(node->Object(0x6040, 0), 0x0Fu);
    EXPECT_EQ(node->Object(0x6041, 0), 0x0237u);
}

// ---- hand-typed frames -----------------------------------------------------------------------------

TEST_F(Console, HandTypedFramesAreSentAsTypedAndBadOnesNotAtAll)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    ASSERT_TRUE(node->WaitForReceived(4, 5000));
    node->ClearLog();

    // An ID may be typed as four bytes ("00 00 06 01" is 0x601), as two bytes, or as one hex
    // number. Values above 0x7FF are refused as an ID error. More than eight bytes, a non-hex
    // letter ("6O"), or an odd digit count ("2F6") are refused as a data error.
    const struct {
        const char* id;
        const char* data;
        const char* box;  // empty: sent
        uint32_t sentId;
    } rows[] = {
        {"00 00 06 01", "2F 60 60 00 01 00 00 00", "", 0x601},
        {"06 01", "40 41 60 00", "", 0x601},
        {"00 00 01 81", "", "", 0x181},                 // DLC 0
        {"601", "2F 60 60 00 01", "", 0x601},           // the identifier as one number
        {"7FF", "55", "", 0x7FF},
        {"800", "01", "格式错误\nID", 0},
        {"00 00 08 00", "01", "格式错误\nID", 0},
        {"00 00 06 01", "01 02 03 04 05 06 07 08 09", "格式错误\nDATA", 0},
        {"00 00 06 01", "2F 6O", "格式错误\nDATA", 0},
        {"00 00 06 01", "2F6", "格式错误\nDATA", 0},
    };
    std::vector<Expected> sent;
    for (const auto& r : rows) {
        boxes.Clear();
        console->IdEdit(2)->setText(QString::fromUtf8(r.id));
        console->DataEdit(2)->setText(QString::fromUtf8(r.data));
        console->OnSendRow(2);
        ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
        // A non-empty box field means the row must be refused with a box starting with that text.
        if (*r.box) {
            ASSERT_EQ(boxes.Texts().size(), 1) << r.id << " / " << r.data;
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(r.box))) << boxes.Texts()[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.Texts().isEmpty()) << r.id << " / " << r.data;
            // A good frame is expected at the node with its data exactly as typed.
            sent.push_back({r.sentId, r.data});
        }
    }
    // A last good frame marks the end: the node saw the good ones only, in order.
    console->IdEdit(7)->setText(QStringLiteral("00 00 00 7F"));
    console->DataEdit(7)->setText(QStringLiteral("AA"));
    console->OnSendRow(7);
    sent.push_back({0x07F, "AA"});
    ASSERT_TRUE(node->WaitForReceived(sent.size(), 10000));
    ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
    // The node's log holds what reached it, refused rows left no trace.
    EXPECT_EQ(Frames(node->Received()), Frames(sent));
}

TEST_F(Console, UnknownAndReadOnlyObjectsAreAbortedAndTheAbortListed)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    // An abort reply is 80 with the request's index and sub-index, then a four-byte code
    // little-endian: 00 00 02 06 reads 0x06020000. The last case is a two-byte upload reply, 4B,
    // holding 0x0250.
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {"2F 00 30 00 01 00 00 00", "Receive 00000581 80 00 30 00 00 00 02 06"},   // no such object
        {"40 40 60 05 00 00 00 00", "Receive 00000581 80 40 60 05 11 00 09 06"},   // no such sub-index
        {"23 18 10 01 01 00 00 00", "Receive 00000581 80 18 10 01 02 00 01 06"},   // read only
        {"23 60 60 00 01 00 00 00", "Receive 00000581 80 60 60 00 12 00 07 06"},   // 4 bytes into 1
        {"21 40 60 00 08 00 00 00", "Receive 00000581 80 40 60 00 01 00 04 05"},   // not expedited
        {"40 41 60 00 00 00 00 00", "Receive 00000581 4B 41 60 00 50 02 00 00"},   // a read works
    };
    for (const auto& c : cases) {
        // Only the data of row 0 is typed. The replies on 0x581 show that the row addresses node
        // 1.
        console->DataEdit(0)->setText(QString::fromLatin1(c.request));
        console->OnSendRow(0);
        EXPECT_TRUE(PumpUntil([&] { return ListHas(*console->FrameList(), QString::fromLatin1(c.reply)); }))
            << c.request;
    }
    // Aborts appear only as list rows, never as boxes.
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// ---- channels and failures -------------------------------------------------------------------------

TEST_F(Console, Can2BeforeAnyConnectSaysSoAndSendsOnCan1)
{
    auto console = MakeConsole();
    // Index 1 is CAN2, chosen with no device open.
    console->ChannelCombo()->setCurrentIndex(1);
    // The mode and enable slots warn in Chinese, the other four (and OnSendRow below) in English.
    // Each warning is followed by the not-open failure.
    const struct {
        void (CCanOpenDlg::*press)();
        const char* box;
    } cases[] = {
        {&CCanOpenDlg::OnModePP, "设备只支持CAN1"},
        {&CCanOpenDlg::OnModePV, "设备只支持CAN1"},
        {&CCanOpenDlg::OnModePT, "设备只支持CAN1"},
        {&CCanOpenDlg::OnEnable, "设备只支持CAN1"},
        {&CCanOpenDlg::OnDisable, "the device only support CAN index 0"},
        {&CCanOpenDlg::OnPositionTrigger, "the device only support CAN index 0"},
        {&CCanOpenDlg::OnSetSpeed, "the device only support CAN index 0"},
        {&CCanOpenDlg::OnSetTorque, "the device only support CAN index 0"},
    };
    for (const auto& c : cases) {
        boxes.Clear();
        (console.get()->*c.press)();
        ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
        // The device is not open: the first frame is refused and the rest are not sent.
        EXPECT_EQ(boxes.Texts(), (QStringList{QString::fromUtf8(c.box), QStringLiteral("失败-设备未打开\n")}));
    }
    boxes.Clear();
    console->OnSendRow(0);
    ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
    EXPECT_EQ(boxes.Texts(),
              (QStringList{QStringLiteral("the device only support CAN index 0"), QStringLiteral("失败-设备未打开\n")}));
    Pump();
    // Nothing was sent or received, so no row was added.
    EXPECT_EQ(console->FrameList()->rowCount(), 0);
}

TEST_F(Console, WithTheOneChannelAdapterCan2IsNotStarted)
{
    StartNode();
    auto console = MakeConsole();
    // Index 0 is a one-channel adapter, so CAN2 is never started.
    console->AdapterCombo()->setCurrentIndex(0);  // "USB_CAN"
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    console->ChannelCombo()->setCurrentIndex(1);
    console->OnDisable();
    ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
    // The send fails with a plain send error, without the CAN1-only warning.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("发送错误\n")});
}

TEST_F(Console, ClosingTheDeviceStopsTheListAndSendsFail)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    console->OnCanClose();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("关闭成功!")});
    boxes.Clear();
    // A second close on an already closed device reports failure.
    console->OnCanClose();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("关闭失败！")});
    boxes.Clear();
    console->OnSetSpeed();
    ASSERT_TRUE(console->Session()->WaitUntilSent(10000));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("失败-设备未打开\n")});
    // The worker still polls and lists nothing.
    Pump();
    const int rows = console->FrameList()->rowCount();
    node->Send({0x181, Hex("05"), false});
    // The 300 ms limit is expected to run out with no new row.
    EXPECT_FALSE(PumpUntil([&] { return console->FrameList()->rowCount() > rows; }, 300));
}

TEST_F(Console, ClosingTheConsoleDuringTrafficJoinsItsThreads)
{
    StartNode();
    auto console = MakeConsole();
    ASSERT_EQ(Connect(*console), QStringList{kOpened});
    std::atomic<bool> stop{false};
    // Sends 0x281 frames about every 300 µs, each filled with a counter byte that wraps after 255.
    std::thread chatter([&] {
        for (uint8_t i = 0; !stop.load(); ++i) {
            node->Send({0x281, QByteArray(8, static_cast<char>(i)), false});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // The RPDO sequence keeps the console sending while the node's frames flood in.
    console->OnRpdoConfig();
    ASSERT_TRUE(PumpUntil([&] { return Rows(*console->FrameList()).filter("Receive 00000281").size() > 20; }));
    // Closing the dialog alone must stop receiving and close the adapter before the console object
    // is destroyed.
    console->done(QDialog::Rejected);
    EXPECT_FALSE(console->Session()->IsReceiving());
    EXPECT_FALSE(console->Session()->Adapter().IsOpen());
    console.reset();
    // Leftover queued events are delivered after destruction. The chatter thread is stopped only
    // afterwards; the node it uses stays alive until TearDown.
    Pump();
    stop = true;
    chatter.join();
}
