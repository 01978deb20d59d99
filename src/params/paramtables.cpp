/*
 * Maps parameter list rows to drive registers and back, turns value cell text into 16-bit values,
 * and builds the entry tables and Modbus frames of a transfer. Common tables use the row itself as
 * register. The two-axis tables split their rows into seven blocks, block b at base + b * 0x100
 * plus the row's offset in its block. FramedWriteEntries wraps the checked rows in the four fixed
 * entries from WriteFraming, and FirstOutOfRange checks only the rows between them.
 */
#include "params/paramtables.h"

#include "core/textnumber.h"

#include "link/serialport.h"

#include <algorithm>
#include <climits>

namespace {

// Rows at which a new block of registers begins, block b at base + b * 0x100.
constexpr std::array<int, 7> kFBlockStarts{0, 9, 38, 54, 96, 143, 157};
// The F starts end at 157 with 413 rows, so the last F block holds 413 - 157 = 256 rows and fills
// its low byte, offsets 0..0xFF. The Pn table's last block holds rows 50..62.
constexpr std::array<int, 7> kPBlockStarts{0, 4, 12, 20, 24, 36, 50};
constexpr int kFRows = 413;
constexpr int kPRows = 63;

const std::array<int, 7>& BlockStarts(ParamTableKind kind)
{
    // F1 and F2 share one row layout; only their base in BlockBase differs.
    return kind == ParamTableKind::Pn ? kPBlockStarts : kFBlockStarts;
}

uint16_t BlockBase(ParamTableKind kind)
{
    switch (kind) {
    case ParamTableKind::F1: return 0x2000;
    case ParamTableKind::F2: return 0x3000;
    case ParamTableKind::Pn: return 0x4000;
    case ParamTableKind::Common: break;
    }
    // Common never reaches a block base, since RegisterOfRow and RowOfRegister return before using
    // it.
    return 0;
}

int BlockRowCount(ParamTableKind kind) { return kind == ParamTableKind::Pn ? kPRows : kFRows; }

// A fixed guard entry: min and max 0, row -1, and typed equal to the value. It passes no range
// check because FirstOutOfRange skips the first two and last two entries.
ParamEntry Fixed(uint16_t reg, uint16_t value) { return {reg, static_cast<int16_t>(value), 0, 0, -1, FnName(reg), value}; }

} // namespace

ParamTableSpec ParamTableFor(int driveModelGroup, int tableSelect)
{
    switch (driveModelGroup) {
    case 1: return {ParamTableKind::Common, QStringLiteral("CommonParameters"), 560};
    case 2: return {ParamTableKind::Common, QStringLiteral("CommonParameters"), 384};
    case 5:
        switch (tableSelect) {
        case 1: return {ParamTableKind::F2, QStringLiteral("2CommonParametersF2"), kFRows};
        case 2: return {ParamTableKind::Pn, QStringLiteral("2CommonParametersPn"), kPRows};
        default: return {ParamTableKind::F1, QStringLiteral("2CommonParametersF1"), kFRows};
        }
    default: return {ParamTableKind::Common, QStringLiteral("CommonParameters"), 256};
    }
}

bool IsTwoAxisTable(ParamTableKind kind) { return kind != ParamTableKind::Common; }

uint16_t RegisterOfRow(ParamTableKind kind, int row)
{
    if (kind == ParamTableKind::Common)
        return static_cast<uint16_t>(row);
    const auto& starts = BlockStarts(kind);
    int block = 0;
    // Takes the last block whose start is not above the row. F1 row 40: 38 is the largest start <=
    // 40, so block 2, and the register is 0x2000 + 0x200 + 2 = 0x2202.
    for (int b = 0; b < static_cast<int>(starts.size()); ++b)
        if (row >= starts[b])
            block = b;
    return static_cast<uint16_t>(BlockBase(kind) + block * 0x100 + (row - starts[block]));
}

int RowOfRegister(ParamTableKind kind, uint16_t reg)
{
    if (kind == ParamTableKind::Common)
        return reg;
    // 0x2202 gives block 2 and row 38 + 2 = 40; 0x3202 gives the same row, because the top nibble
    // is not looked at.
    const int block = (reg >> 8) & 0xF;
    if (block > 6)
        return 0;
    return BlockStarts(kind)[block] + (reg & 0xFF);
}

bool RegisterInTable(ParamTableKind kind, int rowCount, uint16_t reg)
{
    // The round trip rejects registers the block rule maps to some row that owns another register.
    // Under F1, 0x2009 gives row 0 + 9 = 9, but row 9 is register 0x2100, so it is false.
    const int row = RowOfRegister(kind, reg);
    if (row < 0 || row >= rowCount)
        return false;
    // Bounds the row by the block table itself even when rowCount is larger.
    if (kind != ParamTableKind::Common && row >= BlockRowCount(kind))
        return false;
    return RegisterOfRow(kind, row) == reg;
}

QString FnName(uint16_t reg) { return QStringLiteral("Fn_") + QString::number(reg, 16); }

int16_t CellTextToInt16(const QString& text)
{
    const long long value = LeadingInteger(text);
    // Keeps the number's low 16 bits and reads them as signed: 65535 and -1 both become 0xFFFF,
    // which is -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu));
}

bool IsWritableValueText(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    // The sign is noted before the index moves past it. A lone "+" or "-", or blank text, is
    // refused by the next test.
    const bool negative = i < t.size() && t[i] == QLatin1Char('-');
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return false;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return false;
        // The clamp stops a long digit string from overflowing. Any clamped value still fails the
        // range check, so "99999999999999999999" gives false.
        value = std::min(value * 10 + (t[i].unicode() - '0'), 1000000LL);
    }
    if (negative)
        value = -value;
    return value >= -32768 && value <= 65535;
}

std::array<ParamEntry, 4> WriteFraming(ParamTableKind kind, bool saveOnPowerOff, const WriteGuardCodes& codes)
{
    uint16_t guard = WRITE_GUARD_REGISTER;
    uint16_t unlock = codes.unlock;
    uint16_t lock = codes.lock;
    switch (kind) {
    case ParamTableKind::F1: guard = WRITE_GUARD_REGISTER_F1; break;
    case ParamTableKind::F2: guard = WRITE_GUARD_REGISTER_F2; break;
    case ParamTableKind::Pn:
        guard = WRITE_GUARD_REGISTER_P;
        unlock = codes.pUnlock;
        lock = codes.pLock;
        break;
    case ParamTableKind::Common: break;
    }
    // Without saving on power-off, the unlock code is written twice before the rows and the lock
    // code twice after them.
    if (!saveOnPowerOff)
        return {Fixed(guard, unlock), Fixed(guard, unlock), Fixed(guard, lock), Fixed(guard, lock)};
    // Common writes the save flag 0 first and 1 last; the two-axis tables write 1 first and 0
    // last, each on their own flag register.
    if (kind == ParamTableKind::Common)
        return {Fixed(SAVE_FLAG_REGISTER, 0), Fixed(guard, unlock), Fixed(guard, lock), Fixed(SAVE_FLAG_REGISTER, 1)};
    return {Fixed(SAVE_FLAG_REGISTER_TWO_AXIS, 1), Fixed(guard, unlock), Fixed(guard, lock),
            Fixed(SAVE_FLAG_REGISTER_TWO_AXIS, 0)};
}

std::vector<ParamEntry> FramedWriteEntries(const std::vector<ParamEntry>& rows, ParamTableKind kind,
                                           bool saveOnPowerOff, const WriteGuardCodes& codes)
{
    const std::array<ParamEntry, 4> framing = WriteFraming(kind, saveOnPowerOff, codes);
    std::vector<ParamEntry> entries;
    entries.reserve(rows.size() + 4);
    // Entries 0 and 1 come before the rows and 2 and 3 of the framing after them, so the rows sit
    // at indexes 2..size-3.
    entries.push_back(framing[0]);
    entries.push_back(framing[1]);
    entries.insert(entries.end(), rows.begin(), rows.end());
    entries.push_back(framing[2]);
    entries.push_back(framing[3]);
    return entries;
}

int FirstOutOfRange(const std::vector<ParamEntry>& entries)
{
    // With no rows (size 4), the loop does not run and the result is -1.
    for (int i = 2; i + 2 < static_cast<int>(entries.size()); ++i) {
        const ParamEntry& e = entries[i];
        if (e.typed < e.min || e.typed > e.max)
            return i;
    }
    return -1;
}

ModbusFrame BuildWriteFrame(uint8_t station, uint16_t reg, int16_t value)
{
    // The signed value's bits go out unchanged as an unsigned register value.
    return frames::WriteRegister(station, reg, static_cast<uint16_t>(value));
}

ModbusFrame BuildReadFrame(uint8_t station, uint16_t reg) { return frames::ReadRegisters(station, reg, 1); }

ModbusFrame BuildBlockWriteFrame(uint8_t station, uint8_t startReg, const std::array<int16_t, 16>& values)
{
    return frames::BlockWrite16(station, startReg, values);
}

ModbusFrame BlockWriteReply(const ModbusFrame& request) { return frames::BlockWriteReply(request); }
