// Item tables, frames and text parsing of the monitor and tuning views, byte for byte.
#include "common/qtprint.h"
#include "drivesim.h"
#include "link/exchange.h"
#include "tools/monitoritems.h"
#include "tools/toolframes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sim::Bytes;
using tools::TuningItem;

// Turns text such as "01 03 10 00" into bytes {0x01, 0x03, 0x10, 0x00}; the text must be pairs of
// hex digits, each pair read as exactly two characters, with any number of spaces around them, so
// that expected frames can be written as they appear on the wire.
Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        // Skipping spaces before the end check lets trailing spaces end the loop without reading a
        // pair past the terminator.
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        // Each pair is parsed base 16 from a two-character copy, so "80" gives 0x80 and "CA" gives
        // 0xCA.
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Copies only the first length bytes of the frame's buffer, so frames compare against Hex output
// with EXPECT_EQ and unused buffer bytes never count.
Bytes Of(const ModbusFrame& f) { return Bytes(f.bytes, f.bytes + f.length); }

// ---- Monitor items ---------------------------------------------------------------------------------

TEST(MonitorItems, SingleAxisListNamesTheRegistersItReads)
{
    const QStringList names = tools::MonitorItemNames(0);
    const QStringList expected = {"Dn_00", "Dn_01", "Dn_02", "Dn_03", "Dn_04", "Dn_05", "Dn_06",
                                  "Dn_07", "Dn_09", "Dn_0A", "Dn_0B", "Dn_0F", "Dn_12"};
    EXPECT_EQ(names, expected);
    // Groups 0, 1 and 2 share one single-axis list, and every name maps to its own register.
    for (int group : {0, 1, 2}) {
        EXPECT_EQ(tools::MonitorItemNames(group), expected);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(tools::MonitorItemRegister(group, i), 0x1000 + names[i].mid(3).toInt(nullptr, 16)) << i;
        EXPECT_EQ(tools::MonitorItemRegister(group, -1), -1);
        // Index 13 is one past the last of the 13 names; it and -1 both give -1.
        EXPECT_EQ(tools::MonitorItemRegister(group, 13), -1);
    }
}

TEST(MonitorItems, TwoAxisListNamesTheRegistersItReads)
{
    // Group 5 lists 15 items per axis: D0.000 to D0.00D, then D0.012, and the same for D1.
    const QStringList names = tools::MonitorItemNames(5);
    ASSERT_EQ(names.size(), 30);
    EXPECT_EQ(names.first(), "D0.000");
    EXPECT_EQ(names[13], "D0.00D");
    EXPECT_EQ(names[14], "D0.012");
    EXPECT_EQ(names[15], "D1.000");
    EXPECT_EQ(names[28], "D1.00D");
    EXPECT_EQ(names[29], "D1.012");
    for (int i = 0; i < names.size(); ++i) {
        // "D1.012" takes base 0x5100 and suffix "012", so it reads 0x5112; D0 names use 0x5000.
        const int base = names[i].startsWith("D0.") ? 0x5000 : 0x5100;
        EXPECT_EQ(tools::MonitorItemRegister(5, i), base + names[i].mid(3).toInt(nullptr, 16)) << i;
    }
    EXPECT_EQ(tools::MonitorItemRegister(5, 30), -1);
}

TEST(MonitorItems, DefaultSelections)
{
    std::vector<int> single, dual;
    // The same default indices serve both lists; index 10 is "Dn_0B" (0x100B) in the single-axis
    // list but "D0.00A" (0x500A) in the two-axis list, since the lists skip different registers.
    for (int index : tools::kMonitorDefaultItems) {
        single.push_back(tools::MonitorItemRegister(0, index));
        dual.push_back(tools::MonitorItemRegister(5, index));
    }
    EXPECT_EQ(single, (std::vector<int>{0x1000, 0x1002, 0x1004, 0x100B}));
    EXPECT_EQ(dual, (std::vector<int>{0x5000, 0x5002, 0x5004, 0x500A}));
}

TEST(MonitorFrames, RequestsByteForByte)
{
    // The frame is slave address, function code 0x03, register high and low byte, count 0x0001,
    // then the two CRC bytes.
    EXPECT_EQ(Of(requests::ReadRegister(1, 0x1000).frame), Hex("01 03 10 00 00 01 80 CA"));
    EXPECT_EQ(Of(requests::ReadRegister(1, 0x5112).frame), Hex("01 03 51 12 00 01 34 F3"));
    // A different slave address changes the first byte and, with it, the CRC.
    EXPECT_EQ(Of(requests::ReadRegister(5, 0x1002).frame), Hex("05 03 10 02 00 01 20 8E"));
    EXPECT_EQ(Of(requests::ReadInputs(1).frame), Hex("01 02 00 00 00 08 79 CC"));
    EXPECT_EQ(Of(requests::ReadInputs(5).frame), Hex("05 02 00 00 00 08 78 48"));
    EXPECT_EQ(Of(requests::ReadOutputs(1).frame), Hex("01 01 00 00 00 04 3D C9"));
}

// ---- Tuning frames ------------------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    int group;
    int axisMode;
    TuningItem item;
    int value;
    // The whole expected frame in Hex's format, CRC included.
    const char* bytes;
};
// Makes gtest print only the case name, not the raw struct, in parameter lists and failures.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class TuningFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TuningFrames, ByGroupAndAxisMode)
{
    const FrameCase& c = GetParam();
    // The registers are looked up per item and group first, so these cases also check the table
    // pairing with BuildTuningFrame; the slave address is 1 throughout.
    const ModbusFrame f =
        tools::BuildTuningFrame(1, c.group, c.axisMode, tools::TuningRegistersFor(c.item, c.group), c.value);
    EXPECT_EQ(Of(f), Hex(c.bytes));
}

// For group 5, axis mode 0 writes axis A's register, 1 axis B's, and 2 both in one frame; -100
// goes out as FF 9C, its 16-bit two's complement, once per axis.
INSTANTIATE_TEST_SUITE_P(
    Tools, TuningFrames,
    ::testing::Values(
        FrameCase{"currentKp350", 0, 0, TuningItem::CurrentKp, 350, "01 06 00 15 01 5E 18 66"},
        FrameCase{"singleAxisIgnoresAxisMode", 0, 2, TuningItem::CurrentKp, 350, "01 06 00 15 01 5E 18 66"},
        FrameCase{"speedBothAxes", 5, 2, TuningItem::Speed, -100, "01 46 23 18 33 18 FF 9C FF 9C 75 CF"},
        FrameCase{"servoOnAxisA", 5, 0, TuningItem::Servo, 1, "01 45 21 00 00 01 07 F9"},
        FrameCase{"servoOnAxisB", 5, 1, TuningItem::Servo, 1, "01 45 31 00 00 01 03 39"},
        FrameCase{"servoOnSingleAxis", 0, 0, TuningItem::Servo, 1, "01 06 00 38 00 01 C9 C7"},
        FrameCase{"servoOffSingleAxis", 1, 0, TuningItem::Servo, 0, "01 06 00 38 00 00 08 07"},
        FrameCase{"pidSaveSingleAxis", 2, 0, TuningItem::PidSave, 200, "01 06 00 15 00 C8 99 98"},
        FrameCase{"pidSaveAxisA", 5, 0, TuningItem::PidSave, 0, "01 45 00 45 00 00 DD D0"},
        FrameCase{"pidSaveBothAxes", 5, 2, TuningItem::PidSave, 0, "01 46 00 45 00 45 00 00 00 00 E2 AA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TuningFrames, DownloadIsAlwaysASingleRegisterWrite)
{
    // The value is cut to 16 bits, so -1 and 65535 give the same FF FF frame.
    EXPECT_EQ(Of(tools::BuildDownloadFrame(1, 0x001F, -1)), Hex("01 06 00 1F FF FF B9 BC"));
    EXPECT_EQ(Of(tools::BuildDownloadFrame(1, 0x001F, 65535)), Hex("01 06 00 1F FF FF B9 BC"));
}

struct RegisterCase {
    TuningItem item;
    // single is the register for groups 0 to 2; a and b are axis A and axis B of group 5.
    int single, a, b;
};

TEST(TuningRegisters, ByDriveModel)
{
    const RegisterCase cases[] = {
        {TuningItem::CurrentKp, 0x15, 0x2400, 0x3400}, {TuningItem::CurrentKi, 0x16, 0x2401, 0x3401},
        {TuningItem::VelocityKp, 0x12, 0x2300, 0x3300}, {TuningItem::VelocityKi, 0x13, 0x2301, 0x3301},
        {TuningItem::Inertia, 0x09, 0x2310, 0x3310},    {TuningItem::PositionKp, 0x17, 0x2200, 0x3200},
        {TuningItem::Speed, 0x33, 0x2318, 0x3318},      {TuningItem::Servo, 0x38, 0x2100, 0x3100},
        {TuningItem::PidSave, 0x15, 0x45, 0x45},
    };
    for (const RegisterCase& c : cases) {
        for (int group : {0, 1, 2})
            EXPECT_EQ(tools::TuningRegistersFor(c.item, group).a, c.single) << static_cast<int>(c.item);
        EXPECT_EQ(tools::TuningRegistersFor(c.item, 5).a, c.a) << static_cast<int>(c.item);
        EXPECT_EQ(tools::TuningRegistersFor(c.item, 5).b, c.b) << static_cast<int>(c.item);
    }
    // Items the drives do not tune report a negative register for both kinds of drive.
    for (TuningItem none : {TuningItem::VelocityKd, TuningItem::PositionKi, TuningItem::PositionKd})
        for (int group : {0, 5})
            EXPECT_LT(tools::TuningRegistersFor(none, group).a, 0);
}

// ---- Texts ---------------------------------------------------------------------------------------------

TEST(DownloadAddress, HexDigitsUpToFour)
{
    // Up to four hex digits in either case are accepted, and empty text reads as address 0.
    const std::pair<const char*, int> good[] = {{"1f", 0x001F}, {"", 0}, {"35A1", 0x35A1}, {"0", 0},
                                                {"FFFF", 0xFFFF}, {"abc", 0x0ABC}};
    for (const auto& [text, value] : good) {
        const auto parsed = tools::ParseDownloadAddress(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    // Dots, non-hex letters, a fifth digit, a leading space or a sign each make the text invalid.
    for (const char* bad : {"12.", "1.f", "zz12", "12345", " 12", "-1"})
        EXPECT_FALSE(tools::ParseDownloadAddress(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(LeadingInt, ReadsLikeADecimalField)
{
    // Leading spaces and one sign are taken, reading stops at the first non-digit ("12.5" gives
    // 12), and values past the int range clamp, so "99999999999" gives 2147483647.
    const std::pair<const char*, long long> good[] = {{"350", 350}, {"-100", -100}, {"+7", 7}, {" 12", 12},
                                                      {"12.5", 12},  {"8x", 8},       {"0", 0},  {"99999999999", 2147483647},
                                                      {"-99999999999", -2147483648LL}};
    for (const auto& [text, value] : good) {
        const auto parsed = tools::ParseLeadingInt(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    // Without at least one digit after the optional sign there is no value: empty, a lone sign, a
    // doubled sign, or a leading dot.
    for (const char* none : {"", "-", "abc", ".5", "--5", " "})
        EXPECT_FALSE(tools::ParseLeadingInt(QString::fromLatin1(none)).has_value()) << none;
}

} // namespace
