#pragma once
// Frames, item tables and text parsing of the position control views and the tuning view. Pure
// functions: no link state is touched here. The monitors' items are in tools/monitoritems.h.
#include "link/frame.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

class QObject;
class QValidator;

namespace tools {

// ---- Position control fields ----------------------------------------------------------------------

// One parameter edit of the position control view: its control id, register, label and description.
struct PosCtrlField {
    int id;
    uint16_t reg;
    const char* label;
    const char* description;
};
// The 24 parameter edits, ids 5..28, in read-all order (four columns of six, top to bottom).
const std::array<PosCtrlField, 24>& PosCtrlFields();
// The free edit's list: "Fn_0" ... "Fn_ff" (256 entries; the index is the register).
QStringList PosCtrlRegisterNames();
// The internal position control view's edits, field index 1..24 (edit id - 1): 1..8 the path
// registers 0x100..0x107, 9..24 the common registers 0x200..0x20F; -1 outside.
int InnerPosFieldRegister(int fieldIndex);
// The label of path row 0..7 for path 1..32: "Fn_" and 0x100 + 8 (path - 1) + row in upper-case
// hexadecimal; empty for any other path or row.
QString InnerPosPathLabel(int path, int row);
// The descriptions of the path rows and of the common registers 0x200..0x20F (empty for 0x20A..).
const std::array<const char*, 8>& InnerPosPathDescriptions();
const std::array<const char*, 16>& InnerPosCommonDescriptions();

// The range a typed position value must lie in: the 16 bits of a register, signed or not.
constexpr long long kPosCtrlValueMin = -32768;
constexpr long long kPosCtrlValueMax = 65535;

// ---- Tuning items -------------------------------------------------------------------------------

enum class TuningItem {
    CurrentKp,
    CurrentKi,
    VelocityKp,
    VelocityKi,
    VelocityKd,
    Inertia,
    PositionKp,
    PositionKi,
    PositionKd,
    Speed,
    Servo,
    PidSave,
};

// Register A and B of an item (B only on the two-axis drive); -1 when the item writes nothing.
struct TuningRegisters {
    int a = -1;
    int b = -1;
};
TuningRegisters TuningRegistersFor(TuningItem item, int group);

// Range, initial edit text and slider position, and tick interval of an item's edit/slider pair.
struct TuningRange {
    int minimum = 0;
    int maximum = 0;
    int initialEdit = 0;
    int initialSlider = 0;
    int tick = 50;
    bool enabled = true;
};
TuningRange TuningRangeFor(TuningItem item, int group);

// The speed slider's default half range, and the largest maximum the Max edit takes.
constexpr int kSpeedDefaultMax = 500;
constexpr int kSpeedMaxLimit = 10000;
// The value PID Save writes: 200 on the single-axis drives, 0 on the two-axis drive.
int PidSaveValue(int group);

// The tuning write: groups other than 5 st 06 A value (8 bytes); group 5 axis mode 0 st 45 A value,
// mode 1 st 45 B value (8 bytes), mode 2 st 46 A B value value (12 bytes). The value goes as its
// low 16 bits, two's complement.
ModbusFrame BuildTuningFrame(uint8_t station, int group, int axisMode, TuningRegisters regs, int value);
// The register download: st 06 address value, whatever the drive model.
ModbusFrame BuildDownloadFrame(uint8_t station, uint16_t address, int value);

// ---- Texts ----------------------------------------------------------------------------------------

// The register download's address text: up to four hexadecimal digits, an empty text is 0.
// nullopt for anything else.
std::optional<uint16_t> ParseDownloadAddress(const QString& text);
// The D-parameter monitor's custom address: one to four hexadecimal digits; nullopt otherwise.
std::optional<uint16_t> ParseMonitorAddress(const QString& text);
// The validator of an address edit: up to four hexadecimal digits, typed or pasted.
QValidator* NewAddressValidator(QObject* parent);
// A decimal integer at the start of the text (blanks and one sign allowed before the digits,
// reading stops at the first non-digit); nullopt when no digit is there. Values beyond the 32-bit
// range come back clamped to it.
std::optional<long long> ParseLeadingInt(const QString& text);

} // namespace tools
