/*
 * Holds the fixed tables and pure helpers behind the position control and tuning views. These
 * cover parameter edits, register names and labels, per-item tuning registers and slider ranges,
 * the frames of the tuning and download writes, and parsers for hexadecimal addresses and leading
 * decimal integers. Tables are function-local statics or constexpr arrays returned by reference.
 * The tuning lookups search kTuningRows linearly and pick the two-axis columns only for group 5.
 */
#include "tools/toolframes.h"

#include "link/serialport.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <climits>

namespace tools {

// ---- Position control fields ----------------------------------------------------------------------

const std::array<PosCtrlField, 24>& PosCtrlFields()
{
    // A function-local static, built on the first call and shared by every later caller.
    static const std::array<PosCtrlField, 24> fields = {{
        {5, 0x0E, "Fn_0E", "转速取反-速度/位置"},
        {6, 0x2E, "Fn_2E", "脉冲输入方式选择"},
        {7, 0x14, "Fn_14", "位置脉冲噪声滤波"},
        {8, 0x0F, "Fn_0F", "第一电子齿轮分子"},
        {9, 0xAD, "Fn_AD", "第二电子齿轮分子"},
        {10, 0xAE, "Fn_AE", "第三电子齿轮分子"},
        {11, 0xAF, "Fn_AF", "第四电子齿轮分子"},
        {12, 0x10, "Fn_10", "第一电子齿轮分母"},
        {13, 0x19, "Fn_19", "位置脉冲平滑滤波"},
        {14, 0x17, "Fn_17", "位置环比例增益"},
        {15, 0x11, "Fn_11", "速度前馈系数"},
        {16, 0x20, "Fn_20", "位置前馈滤波常数"},
        {17, 0x12, "Fn_12", "速度环第一比例增益"},
        {18, 0x13, "Fn_13", "速度环第一积分增益"},
        {19, 0x1B, "Fn_1B", "速度环第二比例增益"},
        {20, 0x1C, "Fn_1C", "速度环第二积分增益"},
        {21, 0x09, "Fn_09", "负载惯量系数"},
        {22, 0x2D, "Fn_2D", "速度第一/二段增益切换点"},
        {23, 0x21, "Fn_21", "转矩指令滤波常数"},
        {24, 0x25, "Fn_25", "正/反转限位功能选择-速度/位置"},
        {25, 0x2A, "Fn_2A", "转矩限制使能"},
        {26, 0x2B, "Fn_2B", "正转（CCW）转矩限制"},
        {27, 0x2C, "Fn_2C", "反转（CW）转矩限制"},
        {28, 0x1A, "Fn_1A", "最大电流给定"},
    }};
    return fields;
}

QStringList PosCtrlRegisterNames()
{
    QStringList names;
    // Hexadecimal without padding and in lower case: 10 gives "Fn_a" and 255 gives "Fn_ff", so the
    // list index equals the register.
    for (int reg = 0; reg <= 0xFF; ++reg)
        names << QStringLiteral("Fn_%1").arg(reg, 0, 16);
    return names;
}

int InnerPosFieldRegister(int fieldIndex)
{
    if (fieldIndex >= 1 && fieldIndex <= 8)
        return 0x100 + fieldIndex - 1;
    if (fieldIndex >= 9 && fieldIndex <= 24)
        return 0x200 + fieldIndex - 9;
    return -1;
}

QString InnerPosPathLabel(int path, int row)
{
    if (path < 1 || path > 32 || row < 0 || row > 7)
        return {};
    // Path 2, row 3 gives 0x100 + 8 + 3 = 0x10B, shown as "Fn_10B"; paths 1..32 cover
    // 0x100..0x1FF.
    return QStringLiteral("Fn_") + QString::number(0x100 + 8 * (path - 1) + row, 16).toUpper();
}

const std::array<const char*, 8>& InnerPosPathDescriptions()
{
    static const std::array<const char*, 8> texts = {
        "定义寄存器1",        "位置坐标十位~十万位（机械坐标单位mm或°）", "位置坐标个位~三个小数位（机械坐标单位mm或°）",
        "电机运转速度",       "加速时间（ms）",                         "减速时间（ms）",
        "延时时间（ms）",     "定义寄存器2"};
    return texts;
}

const std::array<const char*, 16>& InnerPosCommonDescriptions()
{
    static const std::array<const char*, 16> texts = {"回归机械零点方式",
                                                      "第一回零速度",
                                                      "第二回零速度",
                                                      "机械零点用户位置坐标值（高）",
                                                      "机械零点用户位置坐标值（低）",
                                                      "传动机构定义参数MOTO_REVS",
                                                      "传动机构定义参数MECH_MOV",
                                                      "回归机械零点延时时间",
                                                      "回零后，执行的路径编码",
                                                      "停止设定",
                                                      "", "", "", "", "", ""};
    return texts;
}

// ---- Tuning items -------------------------------------------------------------------------------

namespace {

// A disabled pair with a zero range and tick 50, used for items without an edit/slider and for
// items with no row.
constexpr TuningRange kNoPair{0, 0, 0, 0, 50, false};
// A symmetric -500..500 around 0 with tick 200, enabled through the struct's default.
constexpr TuningRange kSpeedRange{-kSpeedDefaultMax, kSpeedDefaultMax, 0, 0, 200};

// Each item's registers (the single-axis drives'; the two-axis drive's A and B; -1: none) and the
// range of its edit/slider pair on either drive.
struct TuningRow {
    TuningItem item;
    int single, a, b;
    TuningRange singleAxis, twoAxis;
};

constexpr TuningRow kTuningRows[] = {
    {TuningItem::CurrentKp, 0x15, 0x2400, 0x3400, {1, 1000, 200, 200, 200}, {1, 5000, 100, 100, 200}},
    {TuningItem::CurrentKi, 0x16, 0x2401, 0x3401, {0, 1000, 100, 100, 200}, {0, 5000, 6, 3, 200}},
    {TuningItem::VelocityKp, 0x12, 0x2300, 0x3300, {1, 1000, 600, 600, 50}, {1, 10000, 100, 100, 500}},
    {TuningItem::VelocityKi, 0x13, 0x2301, 0x3301, {0, 1000, 300, 300, 50}, {0, 5000, 20, 20, 200}},
    {TuningItem::VelocityKd, -1, -1, -1, kNoPair, kNoPair},
    {TuningItem::Inertia, 0x09, 0x2310, 0x3310, {100, 1000, 100, 100, 200}, {100, 5000, 100, 100, 200}},
    {TuningItem::PositionKp, 0x17, 0x2200, 0x3200, {1, 8000, 2500, 2500, 500}, {1, 8000, 10, 10, 500}},
    {TuningItem::PositionKi, -1, -1, -1, kNoPair, kNoPair},
    {TuningItem::PositionKd, -1, -1, -1, kNoPair, kNoPair},
    {TuningItem::Speed, 0x33, 0x2318, 0x3318, kSpeedRange, kSpeedRange},
    {TuningItem::Servo, 0x38, 0x2100, 0x3100, kNoPair, kNoPair},
    {TuningItem::PidSave, 0x15, 0x45, 0x45, kNoPair, kNoPair},
};

const TuningRow* RowOf(TuningItem item)
{
    // A linear search; nullptr when the item has no row.
    for (const TuningRow& row : kTuningRows)
        if (row.item == item)
            return &row;
    return nullptr;
}

} // namespace

TuningRegisters TuningRegistersFor(TuningItem item, int group)
{
    const TuningRow* row = RowOf(item);
    // A missing row or a -1 single register means the item writes nothing, and both registers come
    // back -1.
    if (!row || row->single < 0)
        return {};
    // On group 5 VelocityKp gives A 0x2300 and B 0x3300; on other groups it gives 0x12 alone.
    return group == 5 ? TuningRegisters{row->a, row->b} : TuningRegisters{row->single, -1};
}

TuningRange TuningRangeFor(TuningItem item, int group)
{
    const TuningRow* row = RowOf(item);
    if (!row)
        return kNoPair;
    return group == 5 ? row->twoAxis : row->singleAxis;
}

int PidSaveValue(int group) { return group == 5 ? 0 : 200; }

ModbusFrame BuildTuningFrame(uint8_t station, int group, int axisMode, TuningRegisters regs, int value)
{
    // Masking keeps the low 16 bits, so a value of -1 goes out as 0xFFFF.
    const auto v = static_cast<uint16_t>(value & 0xFFFF);
    const auto a = static_cast<uint16_t>(regs.a & 0xFFFF);
    const auto b = static_cast<uint16_t>(regs.b & 0xFFFF);
    if (group != 5)
        return frames::WriteRegister(station, a, v);
    if (axisMode == 2)
        return frames::BothAxesWrite(station, a, b, v);
    // Axis mode 1 writes B; mode 0 and any mode other than 1 or 2 write A.
    return frames::AxisWrite(station, axisMode == 1 ? b : a, v);
}

ModbusFrame BuildDownloadFrame(uint8_t station, uint16_t address, int value)
{
    // Group 0 sends the write through the single-register path of BuildTuningFrame.
    return BuildTuningFrame(station, 0, 0, TuningRegisters{address, -1}, value);
}

// ---- Texts ----------------------------------------------------------------------------------------

std::optional<uint16_t> ParseDownloadAddress(const QString& text)
{
    // More than four hex digits cannot fit 16 bits; an empty text skips the loop and gives 0.
    if (text.size() > 4)
        return std::nullopt;
    unsigned address = 0;
    for (QChar c : text) {
        // toInt gives the digit's value, while the range check below decides whether the character
        // counts as a digit at all.
        const int d = QString(c).toInt(nullptr, 16);
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (!hex)
            return std::nullopt;
        // "35A1" builds 0x3, 0x35, 0x35A and then 0x35A1.
        address = address * 16 + static_cast<unsigned>(d);
    }
    return static_cast<uint16_t>(address);
}

std::optional<uint16_t> ParseMonitorAddress(const QString& text)
{
    // Unlike the download address, an empty custom address is refused.
    if (text.isEmpty())
        return std::nullopt;
    return ParseDownloadAddress(text);
}

QValidator* NewAddressValidator(QObject* parent)
{
    // The validator needs the whole text to match, so a fifth character or a non-hex character
    // cannot be entered.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), parent);
}

std::optional<long long> ParseLeadingInt(const QString& text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    // Leading blanks are skipped, then at most one sign is taken.
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    bool any = false;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        any = true;
        // Accumulation stops once the value passes INT_MAX + 1, so long runs of digits cannot
        // overflow long long; the loop still consumes the remaining digits.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i].unicode() - '0');
    }
    // Blanks or a sign with no digit after them give nullopt, e.g. " -x".
    if (!any)
        return std::nullopt;
    if (negative)
        value = -value;
    // "-2147483648" reaches 2147483648 before the sign and ends as INT_MIN; "99999999999" stops at
    // 9999999999 and ends as INT_MAX.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return value;
}

} // namespace tools
