#pragma once
// A frame's bytes as the simulator's byte list, to compare with what the drive received.
#include "drivesim.h"
#include "link/frame.h"

inline sim::Bytes Of(const ModbusFrame& f) { return sim::Bytes(f.begin(), f.end()); }
