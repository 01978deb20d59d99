#pragma once
// The CANopen console's frames: hexadecimal text typed by the engineer, the identity probe and its
// check, and the fixed sequences (NMT start, modes of operation, set-points, controlword, PDO
// configuration). Plain functions, no adapter and no widgets.
#include "platform/can/canadapter.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

using platform::CanFrameRecord;

// ---- Hexadecimal text -----------------------------------------------------------------------------

struct HexBytes {
    bool ok = false;
    std::vector<uint8_t> bytes;
    QString error;  // why the text was refused
};
// Blank-separated tokens: a one-digit token is one byte ("6" → 06), a token of an even number of
// digits gives one byte per pair ("0601" → 06 01). A token of another length, a character that is
// not a hexadecimal digit, or more than maxCount bytes refuses the whole text.
HexBytes ParseHexBytes(const QString& text, int maxCount);

struct CanIdText {
    bool ok = false;
    uint32_t id = 0;
    QString error;
};
// An identifier typed as one number of one to three hexadecimal digits ("601", "7FF"), or as one
// to four bytes, high byte first ("00 00 06 01", "06 01", "0601"): a standard identifier, at most
// 0x7FF.
CanIdText ParseCanId(const QString& text);

// The box for a refused text: "格式错误" and the reason on the next line.
QString HexFormatErrorText(const QString& what, const QString& reason);

// ---- Frames ---------------------------------------------------------------------------------------

CanFrameRecord MakeCanFrame(uint32_t id, const std::vector<uint8_t>& data);
// NMT start remote node: identifier 0x000, data 01 node.
CanFrameRecord NmtStartFrame(int node);
// Expedited SDO download of size (1, 2 or 4) bytes to 0x600 + node.
CanFrameRecord SdoDownloadFrame(int node, uint16_t index, uint8_t sub, uint32_t value, int size);
// SDO upload request 40 index sub 00 00 00 00 to 0x600 + node.
CanFrameRecord SdoUploadFrame(int node, uint16_t index, uint8_t sub);
// A PDO mapping entry: object × 65536 + sub × 256 + bits.
constexpr uint32_t PdoMapping(uint16_t object, uint8_t sub, uint8_t bits)
{
    return uint32_t{object} * 65536u + uint32_t{sub} * 256u + bits;
}

// ---- Fixed sequences ------------------------------------------------------------------------------

enum class CanSequence {
    ModePP,           // "PP位置模式"
    ModePV,           // "PV速度模式"
    ModePT,           // "PT转矩模式"
    PositionTrigger,  // "位置触发"
    SetSpeed,         // "速度设定"
    SetTorque,        // "转矩设定"
    Enable,           // "使能"
    Disable,          // "失能"
    TpdoConfig,       // "TPDO配置"
    RpdoConfig,       // "RPDO配置"
};

// The four-byte set-points, each the little-endian value of the bytes typed.
struct CanSetPoints {
    uint32_t targetPosition = 0;   // "给定脉冲："
    uint32_t profileVelocity = 0;  // "给定速度：" of the position row
    uint32_t targetVelocity = 0;   // "给定速度：" of the speed row
    uint32_t targetTorque = 0;     // "给定转矩："
};
// A set-point text: one to four bytes, low byte first, the rest zero.
HexBytes ParseSetPoint(const QString& text, uint32_t* value);

// The frames of a sequence for the target node (the PDO configuration addresses nodes 1 and 2).
std::vector<CanFrameRecord> BuildCanSequence(CanSequence sequence, int node, const CanSetPoints& setPoints);
// The box when "CAN2" is chosen before any connect (none for the PDO buttons, which go to CAN1
// without one).
QString Can2BeforeConnectText(CanSequence sequence);
// The manual rows' box for the same case.
QString ManualCan2BeforeConnectText();

// ---- Identity probe -------------------------------------------------------------------------------

// The identity the probe expects: the low three bytes of 0x1018 sub-indices 1..3.
struct CanIdentity {
    uint32_t vendor = 0x524356;
    uint32_t product = 0x000620;
    uint32_t revision = 0x010002;
};
// From the profile, group "CanOpen": IdentityVendor, IdentityProduct, IdentityRevision (numbers,
// "0x" for hexadecimal); missing or unreadable keys keep the defaults.
CanIdentity LoadCanIdentity();

// The probe: an empty frame to 0x700 + node, then uploads of 0x1018:01..03.
std::vector<CanFrameRecord> BuildIdentityProbe(int node);

struct IdentityCheck {
    std::array<bool, 3> answered{};   // an upload reply for sub-index 1..3 came
    std::array<bool, 3> matched{};
    std::array<uint32_t, 3> value{};  // the low three bytes answered
    std::array<bool, 3> refused{};    // the node aborted the upload of sub-index 1..3
    // The node is accepted when vendor and product match; the revision is only reported.
    bool Passed() const { return matched[0] && matched[1]; }
    // Every sub-index has had its reply.
    bool Complete() const
    {
        for (int i = 0; i < 3; ++i)
            if (!answered[i] && !refused[i])
                return false;
        return true;
    }
};
// Looks at the upload replies of node (0x580 + node, 0x1018:01..03) among frames and adds them to
// check.
void CheckIdentityFrames(const CanFrameRecord* frames, long count, int node, const CanIdentity& expected,
                         IdentityCheck* check);
// One line for the output window on what the node answered.
QString DescribeIdentityCheck(const IdentityCheck& check, int node, const CanIdentity& expected);
