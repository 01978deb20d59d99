// The rules under the editor: table per model, register of a row and row of a register, names,
// cell numbers, the fixed entries of a write, the range check and the request frames.
#include "common/qtprint.h"
#include "params/paramtables.h"
#include "params/writeguard.h"
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Each int is cut to its low 8 bits, so expected frames can be written as plain hex literals.
std::vector<uint8_t> ByteList(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Copies a frame's bytes into a vector, so that gtest compares and prints it byte by byte against
// a ByteList of literals.
std::vector<uint8_t> ByteList(const ModbusFrame& f) { return {f.begin(), f.end()}; }

// One lookup of ParamTableFor: the group and select go in; the table kind, the table name and the
// row count must come out.
struct TableCase {
    int group, select;
    ParamTableKind kind;
    const char* table;
    int rows;
};

TEST(ParamTables, EachModelGroupHasItsTableAndRowCount)
{
    // Group 5 lets select pick F1 (0), F2 (1) or Pn (2), and any other select such as 7 falls back
    // to F1. Groups 0 to 2 ignore select. An unknown group, such as 3 or -1, gets the 256-row
    // common table.
    const TableCase cases[] = {
        {0, 0, ParamTableKind::Common, "CommonParameters", 256},
        {0, 2, ParamTableKind::Common, "CommonParameters", 256},
        {1, 1, ParamTableKind::Common, "CommonParameters", 560},
        {2, 0, ParamTableKind::Common, "CommonParameters", 384},
        {5, 0, ParamTableKind::F1, "2CommonParametersF1", 413},
        {5, 1, ParamTableKind::F2, "2CommonParametersF2", 413},
        {5, 2, ParamTableKind::Pn, "2CommonParametersPn", 63},
        {5, 7, ParamTableKind::F1, "2CommonParametersF1", 413},
        {3, 0, ParamTableKind::Common, "CommonParameters", 256},
        {-1, 0, ParamTableKind::Common, "CommonParameters", 256},
    };
    for (const TableCase& c : cases) {
        const ParamTableSpec spec = ParamTableFor(c.group, c.select);
        // Streaming group/select into each expectation names the failing case, since all cases run
        // in one test.
        EXPECT_EQ(spec.kind, c.kind) << c.group << "/" << c.select;
        EXPECT_EQ(spec.table, QString::fromLatin1(c.table)) << c.group << "/" << c.select;
        EXPECT_EQ(spec.rowCount, c.rows) << c.group << "/" << c.select;
    }
}

struct RegisterCase {
    ParamTableKind kind;
    int row;
    uint16_t reg;
};

// Common maps row to register one to one. The F tables are cut into blocks: bits 8..11 of the
// register number the block, the low byte is the offset in it. The blocks start at rows 0, 9, 38,
// 54, 96, 143 and 157. For example, F1 row 34 is offset 34-9=25=0x19 in block 1, giving 0x2119. F2
// is the same with 0x3000 in place of 0x2000. Pn has blocks of 4, 8, 8, 4, 12, 14 and 13 rows from
// 0x4000, which sum to 63.
TEST(ParamTables, BlockTablesMapRowsToTheirRegisters)
{
    const RegisterCase cases[] = {
        {ParamTableKind::Common, 0, 0x0000},  {ParamTableKind::Common, 0x3F, 0x3F}, {ParamTableKind::Common, 559, 559},
        {ParamTableKind::F1, 0, 0x2000},      {ParamTableKind::F1, 8, 0x2008},      {ParamTableKind::F1, 9, 0x2100},
        {ParamTableKind::F1, 34, 0x2119},     {ParamTableKind::F1, 37, 0x211C},     {ParamTableKind::F1, 38, 0x2200},
        {ParamTableKind::F1, 53, 0x220F},     {ParamTableKind::F1, 54, 0x2300},     {ParamTableKind::F1, 95, 0x2329},
        {ParamTableKind::F1, 96, 0x2400},     {ParamTableKind::F1, 142, 0x242E},    {ParamTableKind::F1, 143, 0x2500},
        {ParamTableKind::F1, 156, 0x250D},    {ParamTableKind::F1, 157, 0x2600},    {ParamTableKind::F1, 412, 0x26FF},
        {ParamTableKind::F2, 0, 0x3000},      {ParamTableKind::F2, 9, 0x3100},      {ParamTableKind::F2, 34, 0x3119},
        {ParamTableKind::F2, 157, 0x3600},    {ParamTableKind::F2, 412, 0x36FF},    {ParamTableKind::Pn, 0, 0x4000},
        {ParamTableKind::Pn, 3, 0x4003},      {ParamTableKind::Pn, 4, 0x4100},      {ParamTableKind::Pn, 11, 0x4107},
        {ParamTableKind::Pn, 12, 0x4200},     {ParamTableKind::Pn, 19, 0x4207},     {ParamTableKind::Pn, 20, 0x4300},
        {ParamTableKind::Pn, 23, 0x4303},     {ParamTableKind::Pn, 24, 0x4400},     {ParamTableKind::Pn, 35, 0x440B},
        {ParamTableKind::Pn, 36, 0x4500},     {ParamTableKind::Pn, 46, 0x450A},     {ParamTableKind::Pn, 49, 0x450D},
        {ParamTableKind::Pn, 50, 0x4600},     {ParamTableKind::Pn, 62, 0x460C},
    };
    for (const RegisterCase& c : cases) {
        // Each case is checked in both directions, so the two mappings must agree at every block
        // start and end.
        EXPECT_EQ(RegisterOfRow(c.kind, c.row), c.reg) << static_cast<int>(c.kind) << " row " << c.row;
        EXPECT_EQ(RowOfRegister(c.kind, c.reg), c.row) << static_cast<int>(c.kind) << " reg " << c.reg;
    }
}

TEST(ParamTables, EveryRowOfTheBlockTablesRoundTripsAndNoTwoRowsShareARegister)
{
    for (ParamTableKind kind : {ParamTableKind::F1, ParamTableKind::F2, ParamTableKind::Pn}) {
        // These row counts are the ones ParamTableFor gives for these kinds.
        const int rows = kind == ParamTableKind::Pn ? 63 : 413;
        std::set<uint16_t> seen;
        for (int r = 0; r < rows; ++r) {
            const uint16_t reg = RegisterOfRow(kind, r);
            // insert() reports false when the register was already produced by an earlier row,
            // which catches two rows mapped to one register.
            EXPECT_TRUE(seen.insert(reg).second) << r;
            EXPECT_EQ(RowOfRegister(kind, reg), r) << std::hex << reg;
            // Every register the mapping produces must also pass the membership test.
            EXPECT_TRUE(RegisterInTable(kind, rows, reg)) << std::hex << reg;
        }
    }
}

TEST(ParamTables, OnlyRegistersOfTheShownTableAreInIt)
{
    // The save flag of the two-axis drive lives in the P table; the block rule would put it on an
    // F row.
    EXPECT_EQ(RowOfRegister(ParamTableKind::F2, 0x450A), 153);
    EXPECT_FALSE(RegisterInTable(ParamTableKind::F2, 413, 0x450A));
    EXPECT_FALSE(RegisterInTable(ParamTableKind::F1, 413, 0x3119));  // the other axis
    EXPECT_TRUE(RegisterInTable(ParamTableKind::F1, 413, 0x2119));
    EXPECT_TRUE(RegisterInTable(ParamTableKind::Pn, 63, 0x450A));
    // Pn block 0 holds only 4 rows (0x4000..0x4003).
    EXPECT_FALSE(RegisterInTable(ParamTableKind::Pn, 63, 0x4004));   // past the first block
    // Pn's last block ends at row 62 = 0x460C.
    EXPECT_FALSE(RegisterInTable(ParamTableKind::Pn, 63, 0x460D));   // past the last row
    EXPECT_FALSE(RegisterInTable(ParamTableKind::F1, 413, 0x0005));  // a single-axis register
    EXPECT_FALSE(RegisterInTable(ParamTableKind::F1, 413, 0x2700));  // bits 8..11 above 6
    // Block 7 does not exist, yet the row lookup still returns 0, so a returned row alone proves
    // nothing.
    EXPECT_EQ(RowOfRegister(ParamTableKind::F1, 0x2700), 0);
    // For Common the row count is the bound: with 256 rows, 0xFF is the last register and 0x100 is
    // past it.
    EXPECT_TRUE(RegisterInTable(ParamTableKind::Common, 256, 0xFF));
    EXPECT_FALSE(RegisterInTable(ParamTableKind::Common, 256, 0x100));
}

TEST(ParamTables, NamesAreFnAndTheRegisterInLowerCaseHex)
{
    // No zero padding: register 0 gives "Fn_0", not "Fn_0000".
    EXPECT_EQ(FnName(0x3F), "Fn_3f");
    EXPECT_EQ(FnName(0), "Fn_0");
    EXPECT_EQ(FnName(0x450A), "Fn_450a");
}

TEST(ParamTables, CellTextsBecomeSixteenBitValues)
{
    // The leading number is read and the rest of the text ignored ("100abc" is 100, "0x10" stops
    // at the x). Text with no digits gives 0. Leading spaces and a sign are accepted. Results wrap
    // to 16 bits: 40000-65536=-25536, 65535 gives -1, 70000-65536=4464. The 20-digit number also
    // comes out as -1.
    const std::pair<const char*, int> cases[] = {
        {"100", 100},     {"40000", -25536}, {"-1", -1},    {"65535", -1},   {"100abc", 100},
        {"abc", 0},       {"0x10", 0},       {"  -7", -7},  {"+12", 12},     {"", 0},
        {"70000", 4464},  {"-32768", -32768}, {"99999999999999999999", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellTextToInt16(QString::fromUtf8(c.first)), c.second) << c.first;
}

TEST(ParamTables, OnlyWholeNumbersInTheSixteenBitRangeMayBeWritten)
{
    // Accepted texts run from -32768 to 65535, which covers both the signed and the unsigned
    // reading of 16 bits. Surrounding blanks, a plus sign, "-0" and leading zeros are allowed.
    for (const char* ok : {"0", "-32768", "65535", "40000", " 12 ", "+5", "-0", "0000000100"})
        EXPECT_TRUE(IsWritableValueText(QString::fromUtf8(ok))) << ok;
    // The whole text must be one integer: a blank inside, a fraction, hex, an exponent, a doubled
    // or lone sign, or a value one past either end is refused.
    for (const char* bad : {"", " ", "abc", "12a", "1.5", "0x10", "65536", "-32769", "1e3", "--1", "+", "1 2",
                            "99999999999999999999"})
        EXPECT_FALSE(IsWritableValueText(QString::fromUtf8(bad))) << bad;
}

// One write's four fixed entries, in order: two come before the checked rows and two after them.
struct FramingCase {
    ParamTableKind kind;
    bool save;
    std::array<std::pair<int, int>, 4> expected;  // register, value
};

TEST(ParamTables, WritesAreFramedByGuardAndSaveFlagEntries)
{
    // Four distinct codes, so every fixed entry shows which code it carries.
    const WriteGuardCodes codes{0x1111, 0x2222, 0x3333, 0x4444};
    // Without save, the guard register (0x3F, 0x2119, 0x3119 or 0x4600 by table) gets the first
    // code twice before the rows and the second code twice after. Pn uses the third and fourth
    // codes instead. With save, one guard pair sits inside a save-flag pair. Common's flag 0x99
    // goes 0 then 1, while the other tables use 0x450A, going 1 then 0.
    const FramingCase cases[] = {
        {ParamTableKind::Common, false, {{{0x3F, 0x1111}, {0x3F, 0x1111}, {0x3F, 0x2222}, {0x3F, 0x2222}}}},
        {ParamTableKind::Common, true, {{{0x99, 0}, {0x3F, 0x1111}, {0x3F, 0x2222}, {0x99, 1}}}},
        {ParamTableKind::F1, false, {{{0x2119, 0x1111}, {0x2119, 0x1111}, {0x2119, 0x2222}, {0x2119, 0x2222}}}},
        {ParamTableKind::F2, false, {{{0x3119, 0x1111}, {0x3119, 0x1111}, {0x3119, 0x2222}, {0x3119, 0x2222}}}},
        {ParamTableKind::Pn, false, {{{0x4600, 0x3333}, {0x4600, 0x3333}, {0x4600, 0x4444}, {0x4600, 0x4444}}}},
        {ParamTableKind::F1, true, {{{0x450A, 1}, {0x2119, 0x1111}, {0x2119, 0x2222}, {0x450A, 0}}}},
        {ParamTableKind::F2, true, {{{0x450A, 1}, {0x3119, 0x1111}, {0x3119, 0x2222}, {0x450A, 0}}}},
        {ParamTableKind::Pn, true, {{{0x450A, 1}, {0x4600, 0x3333}, {0x4600, 0x4444}, {0x450A, 0}}}},
    };
    // Two checked rows at registers 5 and 6; their values do not matter here.
    const std::vector<ParamEntry> rows = {{5, 7, 0, 10, 5, "a"}, {6, 8, 0, 10, 6, "b"}};
    for (const FramingCase& c : cases) {
        // Zero rows proves the four fixed entries are added even to an empty write; two rows shows
        // where they sit around real rows.
        for (size_t n : {size_t{0}, size_t{2}}) {
            const std::vector<ParamEntry> checked(rows.begin(), rows.begin() + static_cast<long>(n));
            const std::vector<ParamEntry> e = FramedWriteEntries(checked, c.kind, c.save, codes);
            // The size is always the row count plus four, whatever the kind or save flag.
            ASSERT_EQ(e.size(), n + 4);
            // The fixed entries sit at 0 and 1, then directly after the n rows.
            const size_t fixedAt[4] = {0, 1, n + 2, n + 3};
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(e[fixedAt[k]].reg, c.expected[k].first) << static_cast<int>(c.kind) << c.save << k;
                // Values are compared as 16-bit unsigned so a code above 0x7FFF would still match
                // its hex literal.
                EXPECT_EQ(static_cast<uint16_t>(e[fixedAt[k]].value), c.expected[k].second)
                    << static_cast<int>(c.kind) << c.save << k;
                // A row of -1 marks an entry that is not from the list; the range check relies on
                // it to skip these entries.
                EXPECT_EQ(e[fixedAt[k]].row, -1);
            }
            // The checked rows keep their order between the leading and trailing fixed entries.
            for (size_t k = 0; k < n; ++k)
                EXPECT_EQ(e[k + 2].reg, rows[k].reg);
        }
    }
}

// An entry of a checked row as the list gives it: the 16 bits sent and the number as typed.
ParamEntry RowEntry(uint16_t reg, int typed, int16_t min, int16_t max)
{
    // Keeps the typed number in the last field and sends its low 16 bits: typed 40000 becomes
    // 0x9C40 = -25536, and -1 stays -1. The register doubles as the row, and the name is empty.
    return {reg, static_cast<int16_t>(static_cast<uint16_t>(typed & 0xFFFF)), min, max, reg, "", typed};
}

TEST(ParamTables, TheRangeCheckSkipsTheFixedEntriesAndPassesTheLimitsThemselves)
{
    const WriteGuardCodes codes = WRITE_GUARD_DEFAULT_CODES;
    // Guard codes lie far outside the rows' limits: never checked.
    std::vector<ParamEntry> rows = {RowEntry(3, 0, 0, 100), RowEntry(4, 100, 0, 100), RowEntry(5, -25536, -32768, 32767)};
    // -1 means no entry is out of range.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), -1);
    rows[1] = RowEntry(4, 101, 0, 100);
    // The result indexes the framed list, not rows: rows[1] follows the two leading fixed entries,
    // so it sits at 3.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), 3);
    rows[1] = RowEntry(4, 50, 0, 100);
    rows[0] = RowEntry(3, -1, 0, 100);
    // rows[1] is back in range, so the first failure is now rows[0] (-1 is below 0), at framed
    // index 2.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), 2);
    // The number as typed is compared, not its 16 bits: 40000 is above 32767 though -25536 is not,
    // and 65535 is above 100 though -1 is not.
    rows[0] = RowEntry(3, 0, 0, 100);
    rows[2] = RowEntry(5, 40000, -32768, 32767);
    // rows[2] is at framed index 4.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), 4);
    rows[2] = RowEntry(5, 65535, -100, 100);
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), 4);
    // Limits read as 16 bits: "0".."65535" is 0..-1.
    rows[2] = RowEntry(5, 40000, CellTextToInt16("0"), CellTextToInt16("65535"));
    // The limits become 0 and -1, so the typed 40000 is above the maximum.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries(rows, ParamTableKind::Common, false, codes)), 4);
    // With no rows and save on, only fixed entries remain, and none of them is checked.
    EXPECT_EQ(FirstOutOfRange(FramedWriteEntries({}, ParamTableKind::Common, true, codes)), -1);
}

// Modbus RTU request frames: station, function, big-endian register and value, then the CRC low
// byte first. Writes use function 0x06, so 100 is sent as 0x00 0x64.
TEST(ParamTables, RequestFramesCarryStationRegisterValueAndCrc)
{
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x03, 100)), ByteList({0x01, 0x06, 0x00, 0x03, 0x00, 0x64, 0x78, 0x21}));
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x05, 7)), ByteList({0x01, 0x06, 0x00, 0x05, 0x00, 0x07, 0xD8, 0x09}));
    // -25536 goes out as its 16 bits, 0x9C40.
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x03, -25536)), ByteList({0x01, 0x06, 0x00, 0x03, 0x9C, 0x40, 0x11, 0x3A}));
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x3F, 0x5AA5)), ByteList({0x01, 0x06, 0x00, 0x3F, 0x5A, 0xA5, 0x43, 0x1D}));
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x99, 0)), ByteList({0x01, 0x06, 0x00, 0x99, 0x00, 0x00, 0x59, 0xE5}));
    EXPECT_EQ(ByteList(BuildWriteFrame(1, 0x3100, 500)), ByteList({0x01, 0x06, 0x31, 0x00, 0x01, 0xF4, 0x87, 0x21}));
    // Function 0x03 reads a count of one register, 0x0001, from the given address.
    EXPECT_EQ(ByteList(BuildReadFrame(1, 0x03)), ByteList({0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}));
    EXPECT_EQ(ByteList(BuildReadFrame(5, 0x2100)), ByteList({0x05, 0x03, 0x21, 0x00, 0x00, 0x01, 0x8F, 0xB2}));

    std::array<int16_t, 16> values{};
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<int16_t>(i);
    // A block write of 16 values 0..15 starting at register 0.
    const ModbusFrame block = BuildBlockWriteFrame(1, 0, values);
    // Function 0x10, start 0x0000, count 0x0010, byte count 0x20 = 32, then each value big-endian,
    // then the CRC.
    EXPECT_EQ(ByteList(block), ByteList({0x01, 0x10, 0x00, 0x00, 0x00, 0x10, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
                            0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09, 0x00,
                            0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00, 0x0D, 0x00, 0x0E, 0x00, 0x0F, 0x99, 0x8D}));
    // BlockWriteReply gives the 8-byte answer to such a block write: station, function, start and
    // count are echoed, with a CRC of their own.
    EXPECT_EQ(ByteList(BlockWriteReply(block)), ByteList({0x01, 0x10, 0x00, 0x00, 0x00, 0x10, 0xC1, 0xC5}));
}

TEST(WriteGuard, CodesComeFromTheProfileAndFallBackToTheBuiltInOnes)
{
    {
        QSettings profile = platform::OpenProfile();
        profile.remove(QStringLiteral("WriteGuard"));
    }
    WriteGuardCodes c = CurrentWriteGuardCodes();
    // With no WriteGuard section, each code is the built-in one.
    EXPECT_EQ(c.unlock, WRITE_GUARD_DEFAULT_CODES.unlock);
    EXPECT_EQ(c.lock, WRITE_GUARD_DEFAULT_CODES.lock);
    EXPECT_EQ(c.pUnlock, WRITE_GUARD_DEFAULT_CODES.pUnlock);
    EXPECT_EQ(c.pLock, WRITE_GUARD_DEFAULT_CODES.pLock);
    {
        QSettings profile = platform::OpenProfile();
        // Hex with a 0x prefix and plain decimal are both read: 0x1234 and 4660 are the same
        // number.
        profile.setValue(QStringLiteral("WriteGuard/Unlock"), QStringLiteral("0x1234"));
        profile.setValue(QStringLiteral("WriteGuard/Lock"), QStringLiteral("4660"));
        // Each key falls back on its own: 70000 does not fit 16 bits and "lock" is no number, so
        // only these two take the built-in codes.
        profile.setValue(QStringLiteral("WriteGuard/PUnlock"), QStringLiteral("70000"));  // not 16 bits
        profile.setValue(QStringLiteral("WriteGuard/PLock"), QStringLiteral("lock"));
    }
    c = CurrentWriteGuardCodes();
    EXPECT_EQ(c.unlock, 0x1234);
    EXPECT_EQ(c.lock, 4660);
    EXPECT_EQ(c.pUnlock, WRITE_GUARD_DEFAULT_CODES.pUnlock);
    EXPECT_EQ(c.pLock, WRITE_GUARD_DEFAULT_CODES.pLock);
    // Removes the section so other tests see the built-in codes.
    QSettings profile = platform::OpenProfile();
    profile.remove(QStringLiteral("WriteGuard"));
}

} // namespace
