#pragma once
// Sample processing of the oscilloscope: the filter and range rules (scopefilter.h), the hand-over
// of processed sets to the GUI thread (scopehandover.h), the processor on the acquisition thread
// (scopeprocessor.h) and the record the view draws (scoperecord.h).
#include "scope/scopefilter.h"
#include "scope/scopehandover.h"
#include "scope/scopeprocessor.h"
#include "scope/scoperecord.h"
