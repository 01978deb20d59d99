/*
 * Turns the engineer's hexadecimal text into bytes, identifiers and set-points, builds the CANopen
 * frames and fixed sequences the console sends, and reads the node's replies to the identity
 * probe. ParseHexBytes is the common parser; ParseCanId and ParseSetPoint both call it and differ
 * in byte order. Every frame is made by MakeCanFrame. CheckIdentityFrames may be called on several
 * receive batches against one IdentityCheck, adding to it each time, and DescribeIdentityCheck
 * turns the result into one line. Nothing here holds state or touches an adapter.
 */
#include "link/canopenframes.h"

#include "platform/profile.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Returns 0..15 for a hexadecimal digit of either case, and 16 for any other character, so callers
// test "> 15" or "<= 15" to reject.
int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return 16;
}

} // namespace

HexBytes ParseHexBytes(const QString& text, int maxCount)
{
    HexBytes out;
    // Runs of blanks separate tokens and empty tokens are dropped, so blank or empty text gives ok
    // with no bytes; callers that need a value check for that themselves.
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        for (QChar c : token) {
            if (HexDigitValue(c) > 15) {
                out.error = QStringLiteral("“%1”不是十六进制数").arg(token);
                return out;
            }
        }
        // Only one-digit tokens and even-length tokens are allowed: "601" is refused, while "6"
        // and "0601" are accepted.
        if (token.size() > 1 && token.size() % 2 != 0) {
            out.error = QStringLiteral("“%1”的位数为奇数").arg(token);
            return out;
        }
        if (token.size() == 1) {
            out.bytes.push_back(static_cast<uint8_t>(HexDigitValue(token[0])));
        } else {
            for (int i = 0; i < token.size(); i += 2)
                out.bytes.push_back(static_cast<uint8_t>(HexDigitValue(token[i]) * 16 + HexDigitValue(token[i + 1])));
        }
        // The limit is checked after each whole token, so "01 020304" with maxCount 3 fails on the
        // second token. The bytes are cleared so a refused text never leaves partial output.
        if (static_cast<int>(out.bytes.size()) > maxCount) {
            out.error = QStringLiteral("最多%1个字节").arg(maxCount);
            out.bytes.clear();
            return out;
        }
    }
    out.ok = true;
    return out;
}

CanIdText ParseCanId(const QString& text)
{
    CanIdText out;
    uint32_t id = 0;
    const QString trimmed = text.trimmed();
    // A trimmed text of one to three hex digits is read as one number. "6 1" is three characters,
    // but the blank is not a digit, so it takes the byte path and gives 06 01, that is 0x601.
    bool oneNumber = !trimmed.isEmpty() && trimmed.size() <= 3;
    for (QChar c : trimmed)
        oneNumber = oneNumber && HexDigitValue(c) <= 15;
    if (oneNumber) {
        // "601", "7FF": the identifier as one number.
        for (QChar c : trimmed)
            id = id * 16 + static_cast<uint32_t>(HexDigitValue(c));
    } else {
        // Four characters or more, or any blank, are read as bytes, high byte first: "00 00 06 01"
        // shifts in 00, 00, 06, 01 and gives 0x601. Empty text reaches here too, and ParseHexBytes
        // returns it as ok with no bytes.
        const HexBytes bytes = ParseHexBytes(text, 4);
        if (!bytes.ok) {
            out.error = bytes.error;
            return out;
        }
        if (bytes.bytes.empty()) {
            out.error = QStringLiteral("没有填写ID");
            return out;
        }
        for (uint8_t b : bytes.bytes)
            id = (id << 8) | b;
    }
    // Both paths can exceed the standard range, for example "800" or "08 00", and both are refused
    // here.
    if (id > 0x7FF) {
        out.error = QStringLiteral("ID %1 超出标准帧范围（最大 7FF）").arg(id, 0, 16).toUpper();
        return out;
    }
    out.ok = true;
    out.id = id;
    return out;
}

QString HexFormatErrorText(const QString& what, const QString& reason)
{
    return QStringLiteral("格式错误\n%1：%2").arg(what, reason);
}

CanFrameRecord MakeCanFrame(uint32_t id, const std::vector<uint8_t>& data)
{
    CanFrameRecord f;
    f.id = id;
    // Data past eight bytes is dropped; dataLen records how many bytes were kept.
    const size_t n = std::min<size_t>(8, data.size());
    f.dataLen = static_cast<uint8_t>(n);
    std::copy_n(data.begin(), n, f.data);
    return f;
}

CanFrameRecord NmtStartFrame(int node) { return MakeCanFrame(0x000, {0x01, static_cast<uint8_t>(node)}); }

CanFrameRecord SdoDownloadFrame(int node, uint16_t index, uint8_t sub, uint32_t value, int size)
{
    // The command byte depends on size; any size other than 1 or 2 is treated as 4.
    const uint8_t command = size == 1 ? 0x2F : size == 2 ? 0x2B : 0x23;
    // The index is written low byte first: 0x6060 becomes 60 60, 0x6083 becomes 83 60.
    std::vector<uint8_t> data = {command, static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8), sub,
                                 0, 0, 0, 0};
    const int n = size == 1 || size == 2 ? size : 4;
    // The value is written little-endian into bytes 4..7 and unused bytes stay zero: value 1 with
    // size 1 gives 2F 60 60 00 01 00 00 00.
    for (int i = 0; i < n; ++i)
        data[4 + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    return MakeCanFrame(0x600u + static_cast<uint32_t>(node), data);
}

CanFrameRecord SdoUploadFrame(int node, uint16_t index, uint8_t sub)
{
    return MakeCanFrame(0x600u + static_cast<uint32_t>(node),
                        {0x40, static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8), sub, 0, 0, 0, 0});
}

HexBytes ParseSetPoint(const QString& text, uint32_t* value)
{
    HexBytes bytes = ParseHexBytes(text, 4);
    // An empty text is valid hex for ParseHexBytes but not a set-point, so it is turned into a
    // refusal here.
    if (bytes.ok && bytes.bytes.empty()) {
        bytes.ok = false;
        bytes.error = QStringLiteral("没有填写数值");
    }
    // A null value only validates the text. Bytes are taken low byte first: "E8 03" gives 0x03E8.
    if (bytes.ok && value) {
        uint32_t v = 0;
        for (size_t i = 0; i < bytes.bytes.size(); ++i)
            v |= uint32_t{bytes.bytes[i]} << (8 * i);
        *value = v;
    }
    return bytes;
}

std::vector<CanFrameRecord> BuildCanSequence(CanSequence sequence, int node, const CanSetPoints& sp)
{
    auto sdo = [node](uint16_t index, uint8_t sub, uint32_t value, int size) {
        return SdoDownloadFrame(node, index, sub, value, size);
    };
    switch (sequence) {
    case CanSequence::ModePP:
        return {NmtStartFrame(node), sdo(0x6060, 0, 1, 1), sdo(0x6083, 0, 100, 4), sdo(0x6084, 0, 100, 4),
                sdo(0x6093, 1, 1, 2), sdo(0x6093, 2, 1, 2)};
    case CanSequence::ModePV:
        return {NmtStartFrame(node), sdo(0x6060, 0, 3, 1), sdo(0x6083, 0, 1000, 4), sdo(0x6084, 0, 1000, 4)};
    case CanSequence::ModePT:
        return {NmtStartFrame(node), sdo(0x6060, 0, 4, 1), sdo(0x6087, 0, 1000, 4)};
    case CanSequence::PositionTrigger:
        // The target and profile velocity are written before the three controlword writes, which
        // are sent in the order 0x0F, 0x5F, 0x4F.
        return {sdo(0x607A, 0, sp.targetPosition, 4), sdo(0x6081, 0, sp.profileVelocity, 4), sdo(0x6040, 0, 0x0F, 2),
                sdo(0x6040, 0, 0x5F, 2), sdo(0x6040, 0, 0x4F, 2)};
    case CanSequence::SetSpeed: return {sdo(0x60FF, 0, sp.targetVelocity, 4)};
    case CanSequence::SetTorque: return {sdo(0x6071, 0, sp.targetTorque, 4)};
    case CanSequence::Enable: return {sdo(0x6040, 0, 6, 2), sdo(0x6040, 0, 7, 2), sdo(0x6040, 0, 0x0F, 2)};
    case CanSequence::Disable: return {sdo(0x6040, 0, 7, 2)};
    // This ignores node and always configures nodes 1 and 2 with 13 writes each, 26 frames in all.
    // Each mapping table has sub 0 set to 0 before its entries are written and then set to the
    // entry count.
    case CanSequence::TpdoConfig: {
        std::vector<CanFrameRecord> frames;
        for (int n : {1, 2}) {
            auto w = [n](uint16_t index, uint8_t sub, uint32_t value, int size) {
                return SdoDownloadFrame(n, index, sub, value, size);
            };
            const std::vector<CanFrameRecord> part = {
                w(0x1600, 0, 0, 1), w(0x1600, 1, PdoMapping(0x60FF, 0, 16), 4), w(0x1600, 0, 1, 1),
                w(0x1A00, 0, 0, 1), w(0x1A00, 1, PdoMapping(0x6069, 0, 32), 4),
                w(0x1A00, 2, PdoMapping(0x6063, 0, 32), 4), w(0x1A00, 0, 2, 1), w(0x1800, 2, 1, 1),
                w(0x1A01, 0, 0, 1), w(0x1A01, 1, PdoMapping(0x500A, 0, 16), 4),
                w(0x1A01, 2, PdoMapping(0x5002, 0, 16), 4), w(0x1A01, 0, 2, 1), w(0x1801, 2, 1, 1)};
            frames.insert(frames.end(), part.begin(), part.end());
        }
        return frames;
    }
    // This ignores node and set-points: 200 rounds of three frames, two four-byte frames to 0x201
    // and 0x202 and one empty frame to 0x080. That is 600 frames, which the reserve matches.
    case CanSequence::RpdoConfig: {
        std::vector<CanFrameRecord> frames;
        frames.reserve(600);
        for (int i = 0; i < 200; ++i) {
            frames.push_back(MakeCanFrame(0x201, {0xE8, 0x03, 0x00, 0x00}));
            frames.push_back(MakeCanFrame(0x202, {0xE8, 0x03, 0x00, 0x00}));
            frames.push_back(MakeCanFrame(0x080, {}));
        }
        return frames;
    }
    }
    // Reached only for a value outside the enumerators, which gives no frames.
    return {};
}

QString Can2BeforeConnectText(CanSequence sequence)
{
    switch (sequence) {
    case CanSequence::ModePP:
    case CanSequence::ModePV:
    case CanSequence::ModePT:
    case CanSequence::Enable: return QStringLiteral("设备只支持CAN1");
    case CanSequence::TpdoConfig:
    // An empty text means no box is shown; the PDO buttons go to CAN1 silently.
    case CanSequence::RpdoConfig: return {};
    default: return QStringLiteral("the device only support CAN index 0");
    }
}

QString ManualCan2BeforeConnectText() { return QStringLiteral("the device only support CAN index 0"); }

CanIdentity LoadCanIdentity()
{
    CanIdentity identity;
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(QStringLiteral("CanOpen"));
    auto read = [&profile](const char* key, uint32_t* value) {
        bool ok = false;
        // Base 0 lets toUInt read "0x1234" as hexadecimal; text that does not convert leaves the
        // default. Only the low three bytes are kept, matching what the check compares.
        const uint v = profile.value(QLatin1String(key)).toString().trimmed().toUInt(&ok, 0);
        if (ok)
            *value = v & 0xFFFFFF;
    };
    read("IdentityVendor", &identity.vendor);
    read("IdentityProduct", &identity.product);
    read("IdentityRevision", &identity.revision);
    profile.endGroup();
    return identity;
}

std::vector<CanFrameRecord> BuildIdentityProbe(int node)
{
    // The empty frame to 0x700 + node comes first, then the three uploads of 0x1018 sub-indices
    // 1..3; Connect sends them in this order.
    return {MakeCanFrame(0x700u + static_cast<uint32_t>(node), {}), SdoUploadFrame(node, 0x1018, 1),
            SdoUploadFrame(node, 0x1018, 2), SdoUploadFrame(node, 0x1018, 3)};
}

void CheckIdentityFrames(const CanFrameRecord* frames, long count, int node, const CanIdentity& expected,
                         IdentityCheck* check)
{
    // Only the low three bytes are compared, because only data[4..6] of a reply is read.
    const uint32_t want[3] = {expected.vendor & 0xFFFFFF, expected.product & 0xFFFFFF, expected.revision & 0xFFFFFF};
    for (long i = 0; i < count; ++i) {
        const CanFrameRecord& f = frames[i];
        // Only eight-byte standard data frames from the node's reply identifier are considered;
        // everything else in the batch is skipped.
        if (f.id != 0x580u + static_cast<uint32_t>(node) || f.dataLen != 8 || f.remoteFlag || f.externFlag)
            continue;
        // Bytes 1..2 must be 18 10, which is index 0x1018 low byte first, and the sub-index must
        // be 1..3, giving k from 0 to 2.
        if (f.data[1] != 0x18 || f.data[2] != 0x10 || f.data[3] < 1 || f.data[3] > 3)
            continue;
        const int k = f.data[3] - 1;
        if (f.data[0] == 0x80) {
            // An abort sets refused but leaves answered alone, so a later reply for the same
            // sub-index still records its value.
            check->refused[k] = true;
            continue;
        }
        // Only an expedited upload reply carries the value.
        if ((f.data[0] & 0xE3) != 0x43)
            continue;
        // Bytes 4..6 little-endian: 34 12 00 gives 0x001234. A later reply for the same sub-index
        // overwrites the earlier value and match.
        const uint32_t value = uint32_t{f.data[4]} | (uint32_t{f.data[5]} << 8) | (uint32_t{f.data[6]} << 16);
        check->answered[k] = true;
        check->value[k] = value;
        check->matched[k] = value == want[k];
    }
}

QString DescribeIdentityCheck(const IdentityCheck& check, int node, const CanIdentity& expected)
{
    const char* names[3] = {"厂商", "产品", "版本"};
    const uint32_t want[3] = {expected.vendor, expected.product, expected.revision};
    QStringList parts;
    for (int k = 0; k < 3; ++k) {
        const QString name = QString::fromUtf8(names[k]);
        // An answer takes priority over a refusal when both came. The value is shown as six
        // upper-case hex digits, followed by the expected value when it does not match.
        if (check.answered[k]) {
            QString part = QStringLiteral("%1 %2").arg(name).arg(check.value[k], 6, 16, QLatin1Char('0')).toUpper();
            if (!check.matched[k])
                part += QStringLiteral("（应为 %1）").arg(want[k] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
            parts << part;
        } else if (check.refused[k]) {
            parts << QStringLiteral("%1 拒绝读取").arg(name);
        } else {
            parts << QStringLiteral("%1 无应答").arg(name);
        }
    }
    return QStringLiteral("CANopen 节点 %1：%2").arg(node).arg(parts.join(QStringLiteral("，")));
}
