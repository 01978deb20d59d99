/*
 * Builds Modbus RTU request frames. Each builder lays out station, function and high-byte-first
 * words as a body, and WithCrc copies that body into a fixed-capacity ModbusFrame and appends the
 * CRC through AppendCRC16. CalcCRC16 is the one checksum all of them share. The ModbusFrame list
 * constructor instead stores raw bytes with no CRC.
 */
#include "link/frame.h"

uint16_t CalcCRC16(const uint8_t* ptr, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= ptr[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The bit shifted out of the low end decides whether the reflected polynomial 0xA001
            // is XORed in after the shift.
            const bool out = crc & 1u;
            crc >>= 1;
            if (out)
                crc ^= 0xA001;
        }
    }
    return crc;
}

int AppendCRC16(uint8_t* frame, int bodyLength)
{
    const uint16_t crc = CalcCRC16(frame, bodyLength);
    // The caller's buffer must hold bodyLength + 2 bytes.
    frame[bodyLength] = static_cast<uint8_t>(crc & 0xFF);
    frame[bodyLength + 1] = static_cast<uint8_t>(crc >> 8);
    return bodyLength + 2;
}

ModbusFrame::ModbusFrame(std::initializer_list<uint8_t> raw)
{
    // Lists longer than kCapacity are cut to it.
    length = static_cast<int>(std::min<size_t>(raw.size(), kCapacity));
    std::copy(raw.begin(), raw.begin() + length, bytes);
}

namespace frames {

namespace {
uint8_t Hi(unsigned w) { return static_cast<uint8_t>((w >> 8) & 0xFF); }
uint8_t Lo(unsigned w) { return static_cast<uint8_t>(w & 0xFF); }
} // namespace

ModbusFrame WithCrc(const uint8_t* body, int bodyLength)
{
    ModbusFrame f;
    // The clamp keeps two bytes free for the CRC; a negative length gives a two-byte frame holding
    // only the CRC of no bytes, 0xFFFF.
    const int n = std::clamp(bodyLength, 0, ModbusFrame::kCapacity - 2);
    std::copy(body, body + n, f.bytes);
    f.length = AppendCRC16(f.bytes, n);
    return f;
}

ModbusFrame WithCrc(std::initializer_list<uint8_t> body)
{
    return WithCrc(body.begin(), static_cast<int>(body.size()));
}

ModbusFrame ReadRegisters(uint8_t station, uint16_t reg, uint16_t count)
{
    return WithCrc({station, 0x03, Hi(reg), Lo(reg), Hi(count), Lo(count)});
}

ModbusFrame WriteRegister(uint8_t station, uint16_t reg, uint16_t value)
{
    return WithCrc({station, 0x06, Hi(reg), Lo(reg), Hi(value), Lo(value)});
}

ModbusFrame ReadCoils(uint8_t station, uint16_t address, uint16_t count)
{
    return WithCrc({station, 0x01, Hi(address), Lo(address), Hi(count), Lo(count)});
}

ModbusFrame ReadDiscreteInputs(uint8_t station, uint16_t address, uint16_t count)
{
    return WithCrc({station, 0x02, Hi(address), Lo(address), Hi(count), Lo(count)});
}

ModbusFrame AxisWrite(uint8_t station, uint16_t reg, uint16_t value)
{
    return WithCrc({station, 0x45, Hi(reg), Lo(reg), Hi(value), Lo(value)});
}

ModbusFrame BothAxesWrite(uint8_t station, uint16_t regA, uint16_t regB, uint16_t value)
{
    return WithCrc({station, 0x46, Hi(regA), Lo(regA), Hi(regB), Lo(regB), Hi(value), Lo(value), Hi(value),
                    Lo(value)});
}

ModbusFrame BlockWrite16(uint8_t station, uint8_t startReg, const std::array<int16_t, 16>& values)
{
    // Station, 0x10, start register (high byte 0), a count of 16 and a byte count of 32 (0x20),
    // then 16 words: a 39-byte body, 41 bytes with the CRC.
    uint8_t body[7 + 32] = {station, 0x10, 0x00, startReg, 0x00, 0x10, 0x20};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        body[7 + 2 * i] = Hi(v);
        body[8 + 2 * i] = Lo(v);
    }
    return WithCrc(body, sizeof body);
}

ModbusFrame BlockWriteReply(const ModbusFrame& request)
{
    uint8_t body[6] = {};
    // A request shorter than six bytes leaves zeros in the rest of the body; the CRC is computed
    // afresh over the six bytes.
    std::copy(request.bytes, request.bytes + std::min(6, request.length), body);
    return WithCrc(body, 6);
}

ModbusFrame ScopeDataRequest(int mode, uint8_t station, int index)
{
    // Only mode 1 omits the index; any other mode sends it high byte first, e.g. index 300 as 0x01
    // 0x2C.
    if (mode == 1)
        return WithCrc({station, 0x42});
    return WithCrc({station, 0x42, Hi(static_cast<unsigned>(index)), Lo(static_cast<unsigned>(index))});
}

} // namespace frames
