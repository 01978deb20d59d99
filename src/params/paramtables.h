#pragma once
// The parameter tables of the drive models, the register of each row, the names of parameters in
// the output window, how a value cell becomes a number, the fixed entries around a write, the
// range check and the request frames.
#include "link/frame.h"
#include "params/writeguard.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// ---- Tables ------------------------------------------------------------------------------------

enum class ParamTableKind {
    Common,  // single-axis drives: row r is register r
    F1,      // two-axis drive, axis 1: blocks from 0x2000
    F2,      // two-axis drive, axis 2: blocks from 0x3000
    Pn,      // two-axis drive, P parameters: blocks from 0x4000
};

struct ParamTableSpec {
    ParamTableKind kind = ParamTableKind::Common;
    QString table;     // table name in the database
    int rowCount = 0;  // rows the list shows: the table's first rows in row order
};

// The table for a drive-model group (0 RV models, 1 internal position, 2 NB310xx, 5 NB620xx) and,
// for group 5, the "参数选择" index. Groups 0/1/2 share CommonParameters (256/560/384 rows); any
// other group is taken as group 0, any other selection as 0.
ParamTableSpec ParamTableFor(int driveModelGroup, int tableSelect);

// True for the tables of the two-axis drive.
bool IsTwoAxisTable(ParamTableKind kind);

// The drive register of a list row.
uint16_t RegisterOfRow(ParamTableKind kind, int row);
// The row of a register by the block rule: block start row chosen by bits 8..11 of the register
// plus its low byte; bits 8..11 above 6 give row 0. CommonParameters: the register itself.
// The block rule ignores the register's top bits, so it names a row of the shown table only when
// RegisterInTable says so.
int RowOfRegister(ParamTableKind kind, uint16_t reg);
// True when reg is the register of one of the first rowCount rows of the table.
bool RegisterInTable(ParamTableKind kind, int rowCount, uint16_t reg);

// "Fn_" + the register in lower-case hexadecimal ("Fn_3f").
QString FnName(uint16_t reg);

// ---- Value cells -------------------------------------------------------------------------------

// A cell text read as a decimal integer (leading blanks, optional sign, digits up to the first
// other character; no digits give 0), low 16 bits kept as a signed value: "40000" -> -25536.
int16_t CellTextToInt16(const QString& text);
// True when the text is a whole decimal number (blanks around it allowed) in -32768..65535: the
// values a write may send.
bool IsWritableValueText(const QString& text);

// ---- Entries of a transfer ---------------------------------------------------------------------

struct ParamEntry {
    uint16_t reg = 0;
    int16_t value = 0;  // what is sent: the low 16 bits of the number
    int16_t min = 0;
    int16_t max = 0;
    int row = -1;   // the list row it was taken from; -1 for the fixed guard entries
    QString name;   // the parameter's name in output lines
    // For an entry from a list row: the number its value text gives before the cut to 16 bits
    // (-32768..65535 for a write), the one the range check compares.
    int typed = 0;
};

// The four fixed entries of a write (register and value): entries 0 and 1 before the parameters,
// 2 and 3 after them, by the table shown and "断电保存".
std::array<ParamEntry, 4> WriteFraming(ParamTableKind kind, bool saveOnPowerOff, const WriteGuardCodes& codes);

// A write's entry table: the framing around the checked rows' entries.
std::vector<ParamEntry> FramedWriteEntries(const std::vector<ParamEntry>& rows, ParamTableKind kind,
                                           bool saveOnPowerOff, const WriteGuardCodes& codes);

// The range check of a write's entry table: the index of the first entry from a checked row
// (entries 2..count-3) whose number as typed lies outside its limits, or -1. The number is taken
// before its cut to 16 bits: 40000 is above a maximum of 32767, not -25536.
int FirstOutOfRange(const std::vector<ParamEntry>& entries);

// ---- Frames ------------------------------------------------------------------------------------

// Write one register (0x06): station, 0x06, register, value, CRC; the reply is its echo.
ModbusFrame BuildWriteFrame(uint8_t station, uint16_t reg, int16_t value);
// Read one register (0x03): station, 0x03, register, 0x0001, CRC.
ModbusFrame BuildReadFrame(uint8_t station, uint16_t reg);
// Write 16 registers from startReg (0x10, 41 bytes); the reply repeats bytes 0..5 with their CRC.
// Nothing sends it.
ModbusFrame BuildBlockWriteFrame(uint8_t station, uint8_t startReg, const std::array<int16_t, 16>& values);
ModbusFrame BlockWriteReply(const ModbusFrame& request);
