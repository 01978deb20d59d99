// Hexadecimal text typed into the console: good and bad data, identifiers and set-points.
#include "link/canopenframes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HexCase {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DataText : public ::testing::TestWithParam<HexCase> {};

TEST_P(DataText, IsReadOrRefusedWhole)
{
    const HexCase& c = GetParam();
    // The limit of 8 bytes is passed in, and both nine-byte cases are refused: one written as
    // spaced pairs, the other as sixteen run-together digits plus one more pair. A single digit in
    // a group such as "6 1" gives bytes 0x06 and 0x01, while "0601" is split into two bytes. An
    // odd run such as "601" or "23 F 600" refuses the whole text, and empty or blank input is
    // accepted with no bytes.
    const HexBytes got = ParseHexBytes(QString::fromUtf8(c.text), 8);
    // The parser's error text is streamed with the failure, so a wrong verdict shows why the
    // parser decided as it did.
    EXPECT_EQ(got.ok, c.ok) << got.error.toStdString();
    if (c.ok) {
        EXPECT_EQ(got.bytes, c.bytes);
    } else {
        // A refusal must always carry a message, because the console shows it to the user.
        EXPECT_FALSE(got.error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataText,
    ::testing::Values(HexCase{"23 FF 60 00", true, {0x23, 0xFF, 0x60, 0x00}},
                      HexCase{"6 1", true, {0x06, 0x01}},
                      HexCase{"  2f\t40  ", true, {0x2F, 0x40}},
                      HexCase{"0601", true, {0x06, 0x01}},
                      HexCase{"", true, {}},
                      HexCase{"   ", true, {}},
                      HexCase{"23 FF 60 00 E8 03 00 00", true, {0x23, 0xFF, 0x60, 0x00, 0xE8, 0x03, 0x00, 0x00}},
                      HexCase{"601", false, {}},             // odd number of digits
                      HexCase{"23 F 600", false, {}},
                      HexCase{"GG", false, {}},              // not hexadecimal
                      HexCase{"0x23", false, {}},
                      HexCase{"23,FF", false, {}},
                      HexCase{"２３", false, {}},              // full-width digits
                      HexCase{"01 02 03 04 05 06 07 08 09", false, {}},  // more than 8 bytes
                      HexCase{"0102030405060708 09", false, {}}));

struct IdCase {
    const char* text;
    bool ok;
    uint32_t id;
};

// Names each generated case by its input text in the test output.
void PrintTo(const IdCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IdText : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdText, IsAStandardIdentifierOrRefused)
{
    const IdCase& c = GetParam();
    // Up to four spaced groups are read as one big-endian number, so "00 00 06 01" gives 0x601.
    // The result must fit 0x7FF: "00 00 08 00" and a non-zero top byte such as "01 00 06 01" are
    // refused. Empty text is refused here, although it is accepted as data. One token of one to
    // three digits is one number ("81" gives 0x081), while "0 601" and "06 010" mix group widths
    // and are refused.
    const CanIdText got = ParseCanId(QString::fromUtf8(c.text));
    EXPECT_EQ(got.ok, c.ok) << got.error.toStdString();
    if (c.ok) {
        EXPECT_EQ(got.id, c.id);
    } else {
        EXPECT_FALSE(got.error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdText,
                         ::testing::Values(IdCase{"00 00 06 01", true, 0x601}, IdCase{"06 01", true, 0x601},
                                           IdCase{"0601", true, 0x601}, IdCase{"00 00 07 FF", true, 0x7FF},
                                           IdCase{"0 0 0 0", true, 0x000}, IdCase{"00 00 08 00", false, 0},
                                           IdCase{"01 00 06 01", false, 0}, IdCase{"", false, 0},
                                           IdCase{"00 00 06 01 00", false, 0}, IdCase{"zz", false, 0},
                                           // One to three digits are one number.
                                           IdCase{"601", true, 0x601}, IdCase{"7FF", true, 0x7FF},
                                           IdCase{" 7ff ", true, 0x7FF}, IdCase{"81", true, 0x081},
                                           IdCase{"5", true, 0x005}, IdCase{"800", false, 0},
                                           IdCase{"60G", false, 0}, IdCase{"0 601", false, 0},
                                           IdCase{"06 010", false, 0}));

// Bytes are read little-endian: "60 EA 00 00" is 0xEA60, which is 60000, "B8 0B 00 00" is 0x0BB8,
// which is 3000, and a single byte "64" is 100. Empty text, five bytes and a bad digit are
// refused.
TEST(SetPoint, IsTheLittleEndianValueOfOneToFourBytes)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"60 EA 00 00", true, 60000}, {"B8 0B 00 00", true, 3000}, {"64", true, 100},
        {"FF FF FF FF", true, 0xFFFFFFFF}, {"", false, 0}, {"01 02 03 04 05", false, 0}, {"1G", false, 0},
    };
    for (const auto& c : cases) {
        // A fixed sentinel is placed before each parse, so a refused case can prove that the
        // output was left untouched.
        uint32_t value = 0xDEADBEEF;
        const HexBytes got = ParseSetPoint(QString::fromUtf8(c.text), &value);
        EXPECT_EQ(got.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, 0xDEADBEEFu) << c.text;
        }
    }
}

} // namespace
