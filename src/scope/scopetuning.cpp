/*
 * Turns a tuning-list option into a register number, checks a register and value and packs them
 * into a write-register frame, and sends the queued tuning frame on a connected serial link. The
 * first two functions touch no shared state. The send reads the global link state and the frame
 * the link holds, so a frame must be built before it is sent.
 */
#include "scope/scopetuning.h"

#include "core/programstate.h"
#include "link/linksession.h"

#include <algorithm>

int TuningRegisterOf(const QString& optionText)
{
    const QString name = optionText.section(QLatin1Char(' '), 0, 0);
    if (!name.startsWith(QLatin1String("Fn_")))
        return -1;
    const QString digits = name.mid(3);
    if (digits.isEmpty() || digits.size() > 2)
        return -1;
    for (QChar c : digits) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return -1;
    }
    bool ok = false;
    const int reg = digits.toInt(&ok, 16);
    return ok ? reg : -1;
}

bool BuildTuningFrame(int station, int reg, int value, ModbusFrame& frame)
{
    if (reg < 0 || reg > 0xFF || value < TUNING_VALUE_MIN || value > TUNING_VALUE_MAX)
        return false;
    // A negative value goes out as its 16-bit two's complement: -1 becomes 0xFFFF and -6000
    // becomes 0xE890.
    frame = frames::WriteRegister(static_cast<uint8_t>(static_cast<unsigned>(station) & 0xFFu),
                                  static_cast<uint16_t>(reg), static_cast<uint16_t>(static_cast<int16_t>(value)));
    return true;
}

bool SendOrQueueTuningFrame()
{
    if (g_LinkType != 0 || g_SerialConnected != 1)
        return false;
    LinkSession& link = LinkSession::Instance();
    link.WriteOrHandOver(link.Frames().TuningFrame());
    return true;
}
