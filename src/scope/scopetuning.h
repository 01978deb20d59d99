#pragma once
// The scope's online tuning write: one register written with a Modbus 0x06 frame that the drive
// echoes. The settings pane builds the frame; it goes out at once while no acquisition runs, or
// the single-mode acquisition sends it between two polls.
//
// Frame: [station low byte] 0x06 0x00 [register] [value high] [value low] [CRC low] [CRC high]
#include "link/frame.h"
#include "link/queuedframes.h"

#include <QString>
#include <array>
#include <cstdint>

// The values the tuning write accepts (the pane's spin range).
constexpr int TUNING_VALUE_MIN = -6000;
constexpr int TUNING_VALUE_MAX = 6000;

// The register an option of the tuning list names: the hexadecimal number after "Fn_" in the
// text before its first blank ("Fn_33 (-6000,6000)" gives 0x33). -1 when the text names no
// register 0..0xFF.
int TuningRegisterOf(const QString& optionText);

// Builds the frame for station (its low byte goes out), register 0..0xFF and value
// TUNING_VALUE_MIN..TUNING_VALUE_MAX; false, and frame untouched, for anything else.
bool BuildTuningFrame(int station, int reg, int value, ModbusFrame& frame);

// The frame the pane built last and whether it waits for the acquisition are kept in the link's
// queued-frame slot (QueuedFrameSlot: TuningFrame, TuningPending).

// Sends frame, by default the one built last: sets g_LastFunctionCode to 6 and the expected echo
// (g_ExpectedReply) to the frame right before it goes out. Only on a connected serial link (link
// type 0); otherwise nothing changes and the result is false. Reads no reply.
bool SendTuningFrame();
bool SendTuningFrame(const ModbusFrame& frame);

// One tuning exchange: SendTuningFrame(frame), wait 0.002 s, read the echo; a matching echo counts
// as a written entry (g_ParamEntryIndex, the progress). Without a connected serial link nothing is
// sent or read. Returns whether the frame went out.
bool ExchangeTuningFrame(const ModbusFrame& frame);

// The write while no acquisition runs (GUI thread): ExchangeTuningFrame of the frame built last,
// then the frame is no longer pending. Returns whether the frame went out.
bool WriteTuningFrameNow();

// What the scope view does with a tuning request: while an acquisition runs the frame is marked
// pending for its thread; otherwise WriteTuningFrameNow.
void SendOrQueueTuningFrame();
