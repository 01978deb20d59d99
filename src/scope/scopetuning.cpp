#include "scope/scopetuning.h"

#include "core/programstate.h"
#include "link/serialport.h"

#include <algorithm>

TuningFrameSlot g_TuningFrame;
std::atomic<int> g_TuningPending{0};

void TuningFrameSlot::Set(const TuningFrame& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frame = frame;
}

TuningFrame TuningFrameSlot::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frame;
}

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

bool BuildTuningFrame(int station, int reg, int value, TuningFrame& frame)
{
    if (reg < 0 || reg > 0xFF || value < TUNING_VALUE_MIN || value > TUNING_VALUE_MAX)
        return false;
    const uint16_t word = static_cast<uint16_t>(static_cast<int16_t>(value));
    TuningFrame out{};
    out[0] = static_cast<uint8_t>(static_cast<unsigned>(station) & 0xFFu);
    out[1] = 0x06;
    out[2] = 0x00;
    out[3] = static_cast<uint8_t>(reg);
    out[4] = static_cast<uint8_t>(word >> 8);
    out[5] = static_cast<uint8_t>(word & 0xFFu);
    AppendCRC16(out.data(), 6);
    frame = out;
    return true;
}

bool SendTuningFrame()
{
    if (g_LinkType != 0 || g_SerialConnected != 1)
        return false;
    const TuningFrame frame = g_TuningFrame.Get();
    g_LastFunctionCode = 0x06;
    std::copy(frame.begin(), frame.end(), std::begin(g_ExpectedReply));
    g_SerialPort.SendFrame(frame.data(), static_cast<int>(frame.size()));
    return true;
}

bool WriteTuningFrameNow()
{
    const bool sent = SendTuningFrame();
    if (sent) {
        BusyWait(0.002);
        g_SerialPort.ReceiveReply();
    }
    g_TuningPending = 0;
    return sent;
}

void SendOrQueueTuningFrame()
{
    if (g_ScopeRunning != 0) {
        g_TuningPending = 1;
        return;
    }
    WriteTuningFrameNow();
}

void ResetScopeTuningGlobals()
{
    g_TuningFrame.Set(TuningFrame{});
    g_TuningPending = 0;
}
