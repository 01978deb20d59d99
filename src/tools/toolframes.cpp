#include "tools/toolframes.h"

#include "link/serialport.h"

#include <climits>

namespace tools {

// ---- Monitor items ----------------------------------------------------------------------------

QStringList MonitorItemNames(int group)
{
    QStringList names;
    if (group == 5) {
        for (int block = 0; block < 2; ++block) {
            for (int n = 0; n <= 0xD; ++n)
                names << QString::asprintf("D%d.%03X", block, n);
            names << QString::asprintf("D%d.%03X", block, 0x12);
        }
        return names;
    }
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 9, 0xA, 0xB, 0xF, 0x12})
        names << QString::asprintf("Dn_%02X", n);
    return names;
}

int MonitorItemRegister(int group, int index)
{
    if (group == 5) {
        if (index >= 0 && index <= 13)
            return 0x5000 + index;
        if (index == 14)
            return 0x5012;
        if (index >= 15 && index <= 28)
            return 0x5100 + (index - 15);
        if (index == 29)
            return 0x5112;
        return -1;
    }
    static const int registers[] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006,
                                    0x1007, 0x1009, 0x100A, 0x100B, 0x100F, 0x1012};
    if (index < 0 || index >= static_cast<int>(std::size(registers)))
        return -1;
    return registers[index];
}

namespace {
int Request(uint8_t station, uint8_t function, int address, int count, uint8_t* frame)
{
    frame[0] = station;
    frame[1] = function;
    frame[2] = static_cast<uint8_t>((address >> 8) & 0xFF);
    frame[3] = static_cast<uint8_t>(address & 0xFF);
    frame[4] = static_cast<uint8_t>((count >> 8) & 0xFF);
    frame[5] = static_cast<uint8_t>(count & 0xFF);
    return AppendCRC16(frame, 6);
}
} // namespace

int BuildReadRequest(uint8_t station, int address, uint8_t* frame) { return Request(station, 0x03, address, 1, frame); }
int BuildInputRequest(uint8_t station, uint8_t* frame) { return Request(station, 0x02, 0, 8, frame); }
int BuildOutputRequest(uint8_t station, uint8_t* frame) { return Request(station, 0x01, 0, 4, frame); }

// ---- Tuning items -------------------------------------------------------------------------------

TuningRegisters TuningRegistersFor(TuningItem item, int group)
{
    const bool twoAxis = group == 5;
    auto pick = [&](int single, int a, int b) { return twoAxis ? TuningRegisters{a, b} : TuningRegisters{single, -1}; };
    switch (item) {
    case TuningItem::CurrentKp: return pick(0x15, 0x2400, 0x3400);
    case TuningItem::CurrentKi: return pick(0x16, 0x2401, 0x3401);
    case TuningItem::VelocityKp: return pick(0x12, 0x2300, 0x3300);
    case TuningItem::VelocityKi: return pick(0x13, 0x2301, 0x3301);
    case TuningItem::Inertia: return pick(0x09, 0x2310, 0x3310);
    case TuningItem::PositionKp: return pick(0x17, 0x2200, 0x3200);
    case TuningItem::Speed: return pick(0x33, 0x2318, 0x3318);
    case TuningItem::Servo: return pick(0x38, 0x2100, 0x3100);
    case TuningItem::PidSave: return pick(0x15, 0x45, 0x45);
    case TuningItem::VelocityKd:
    case TuningItem::PositionKi:
    case TuningItem::PositionKd: break;
    }
    return {};
}

TuningRange TuningRangeFor(TuningItem item, int group)
{
    const bool twoAxis = group == 5;
    switch (item) {
    case TuningItem::CurrentKp:
        return twoAxis ? TuningRange{1, 5000, 100, 100, 200} : TuningRange{1, 1000, 200, 200, 200};
    case TuningItem::CurrentKi:
        return twoAxis ? TuningRange{0, 5000, 6, 3, 200} : TuningRange{0, 1000, 100, 100, 200};
    case TuningItem::VelocityKp:
        return twoAxis ? TuningRange{1, 10000, 100, 100, 500} : TuningRange{1, 1000, 600, 600, 50};
    case TuningItem::VelocityKi:
        return twoAxis ? TuningRange{0, 5000, 20, 20, 200} : TuningRange{0, 1000, 300, 300, 50};
    case TuningItem::Inertia:
        return twoAxis ? TuningRange{100, 5000, 100, 100, 200} : TuningRange{100, 1000, 100, 100, 200};
    case TuningItem::PositionKp:
        return twoAxis ? TuningRange{1, 8000, 10, 10, 500} : TuningRange{1, 8000, 2500, 2500, 500};
    case TuningItem::Speed: return TuningRange{-kSpeedDefaultMax, kSpeedDefaultMax, 0, 0, 200};
    case TuningItem::VelocityKd:
    case TuningItem::PositionKi:
    case TuningItem::PositionKd: return TuningRange{0, 0, 0, 0, 50, false};
    case TuningItem::Servo:
    case TuningItem::PidSave: break;
    }
    return TuningRange{0, 0, 0, 0, 50, false};
}

int PidSaveValue(int group) { return group == 5 ? 0 : 200; }

WriteFrame BuildTuningFrame(uint8_t station, int group, int axisMode, TuningRegisters regs, int value)
{
    WriteFrame f;
    const uint8_t vh = static_cast<uint8_t>((value >> 8) & 0xFF);
    const uint8_t vl = static_cast<uint8_t>(value & 0xFF);
    auto put16 = [&](int at, int word) {
        f.bytes[at] = static_cast<uint8_t>((word >> 8) & 0xFF);
        f.bytes[at + 1] = static_cast<uint8_t>(word & 0xFF);
    };
    f.bytes[0] = station;
    if (group != 5) {
        f.bytes[1] = 0x06;
        put16(2, regs.a);
        f.bytes[4] = vh;
        f.bytes[5] = vl;
        f.length = AppendCRC16(f.bytes, 6);
        return f;
    }
    if (axisMode == 2) {
        f.bytes[1] = 0x46;
        put16(2, regs.a);
        put16(4, regs.b);
        f.bytes[6] = vh;
        f.bytes[7] = vl;
        f.bytes[8] = vh;
        f.bytes[9] = vl;
        f.length = AppendCRC16(f.bytes, 10);
        return f;
    }
    f.bytes[1] = 0x45;
    put16(2, axisMode == 1 ? regs.b : regs.a);
    f.bytes[4] = vh;
    f.bytes[5] = vl;
    f.length = AppendCRC16(f.bytes, 6);
    return f;
}

WriteFrame BuildDownloadFrame(uint8_t station, uint16_t address, int value)
{
    return BuildTuningFrame(station, 0, 0, TuningRegisters{address, -1}, value);
}

// ---- Texts ----------------------------------------------------------------------------------------

std::optional<uint16_t> ParseDownloadAddress(const QString& text)
{
    if (text.size() > 4)
        return std::nullopt;
    unsigned address = 0;
    for (QChar c : text) {
        const int d = QString(c).toInt(nullptr, 16);
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (!hex)
            return std::nullopt;
        address = address * 16 + static_cast<unsigned>(d);
    }
    return static_cast<uint16_t>(address);
}

std::optional<long long> ParseLeadingInt(const QString& text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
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
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i].unicode() - '0');
    }
    if (!any)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return value;
}

} // namespace tools
