/*
 * Returns every module's globals to their start values in one fixed order, beginning with the link
 * modules (serial port, Ethernet, connect, link settings) and then program, progress, settings,
 * parameter, scope, tool and view state, so that no test sees what an earlier one left.
 */
#include "common/programreset.h"

#include "core/programstate.h"
#include "core/progressstate.h"
#include "core/settings.h"
#include "link/ethernetlink.h"
#include "link/linksettings.h"
#include "link/serialconnect.h"
#include "link/serialport.h"
#include "params/paramstate.h"
#include "scope/scopeacquisition.h"
#include "scope/scopedata.h"
#include "scope/scopesettings.h"
#include "scope/scopestate.h"
#include "scope/scopetuning.h"
#include "tools/datashow.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugview.h"
#include "tools/posctrlbase.h"

void ResetProgramState()
{
    // The link first: closing the port ends what still uses it.
    ResetSerialPortGlobals();
    ResetEthernetGlobals();
    ResetSerialConnectGlobals();
    ResetLinkSettingsGlobals();
    ResetProgramStateGlobals();
    ResetProgressGlobals();
    ResetSettingsGlobals();
    ResetParamStateGlobals();
    ResetScopeStateGlobals();
    ResetScopeProcessorGlobals();
    ResetScopeRecordGlobals();
    ResetScopeSettingsGlobals();
    ResetScopeAcquisitionGlobals();
    ResetMonitorViewGlobals();
    ResetDataShowGlobals();
    ResetDebugViewGlobals();
    ResetPosCtrlGlobals();
}
