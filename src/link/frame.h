#pragma once
// One Modbus RTU frame on the serial line and the builders of every request the program sends.
//
// Envelope, requests and replies alike:
//   [0] station  [1] function code  [2..n-3] body, high byte first  [n-2] CRC low  [n-1] CRC high
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR). On the line the low
// byte goes first.
uint16_t CalcCRC16(const uint8_t* ptr, int count);

// Appends the CRC of frame[0..bodyLength) at frame[bodyLength], low byte first; returns the length.
int AppendCRC16(uint8_t* frame, int bodyLength);

// A frame of up to kCapacity bytes; only the first `length` bytes count.
struct ModbusFrame {
    static constexpr int kCapacity = 48;  // the longest request is the 41-byte block write

    uint8_t bytes[kCapacity] = {};
    int length = 0;

    ModbusFrame() = default;
    ModbusFrame(std::initializer_list<uint8_t> raw);  // the bytes as they are, no CRC added

    const uint8_t* data() const { return bytes; }
    uint8_t* data() { return bytes; }
    int size() const { return length; }
    bool empty() const { return length == 0; }
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + length; }
    uint8_t operator[](int i) const { return bytes[i]; }
    uint8_t& operator[](int i) { return bytes[i]; }
    uint8_t Station() const { return length > 0 ? bytes[0] : 0; }
    uint8_t Function() const { return length > 1 ? bytes[1] : 0; }
    // Word at byte i, high byte first.
    uint16_t Word(int i) const { return static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]); }

    friend bool operator==(const ModbusFrame& a, const ModbusFrame& b)
    {
        return a.length == b.length && std::equal(a.bytes, a.bytes + a.length, b.bytes);
    }
};

namespace frames {

// A frame from its body (station, function, data) with the CRC appended. Bodies longer than the
// frame holds are cut.
ModbusFrame WithCrc(const uint8_t* body, int bodyLength);
ModbusFrame WithCrc(std::initializer_list<uint8_t> body);

// 0x03: read `count` registers from reg.
ModbusFrame ReadRegisters(uint8_t station, uint16_t reg, uint16_t count = 1);
// 0x06: write one register; the drive echoes the frame.
ModbusFrame WriteRegister(uint8_t station, uint16_t reg, uint16_t value);
// 0x01 / 0x02: read `count` coils or discrete inputs from address.
ModbusFrame ReadCoils(uint8_t station, uint16_t address, uint16_t count);
ModbusFrame ReadDiscreteInputs(uint8_t station, uint16_t address, uint16_t count);
// 0x45: write one register of the two-axis drive; 0x46: the same value to two registers at once.
ModbusFrame AxisWrite(uint8_t station, uint16_t reg, uint16_t value);
ModbusFrame BothAxesWrite(uint8_t station, uint16_t regA, uint16_t regB, uint16_t value);
// 0x10: write 16 registers from startReg (41 bytes); the reply repeats bytes 0..5 with their CRC.
ModbusFrame BlockWrite16(uint8_t station, uint8_t startReg, const std::array<int16_t, 16>& values);
ModbusFrame BlockWriteReply(const ModbusFrame& request);
// 0x42: scope data request; single mode (0) carries the point index, continuous mode (1) none.
ModbusFrame ScopeDataRequest(int mode, uint8_t station, int index);

} // namespace frames
