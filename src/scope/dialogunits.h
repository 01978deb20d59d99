#pragma once
// The scope's dialogs lay themselves out in dialog units.
#include "platform/ui/dialogunits.h"
