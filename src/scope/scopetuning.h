#pragma once
// The scope's online tuning write: one register written with a Modbus 0x06 frame that the drive
// echoes. The settings pane builds the frame; it goes out at once while no worker is on the line,
// or the worker on it (the acquisition) sends it between two polls.
//
// Frame: [station low byte] 0x06 0x00 [register] [value high] [value low] [CRC low] [CRC high]
#include "link/frame.h"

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

// The frame the pane built last is kept in the link's queue (QueuedFrameSlot::TuningFrame).

// The write of the frame built last, as the scope view asks for it: handed to the worker on the
// line, which sends it before its next exchange and reads its echo, or exchanged now (the echo
// awaited 0.002 s). A newer write replaces one not yet sent. Only on a connected serial link (link
// type 0); otherwise nothing is sent or read and the result is false.
bool SendOrQueueTuningFrame();
