#pragma once
// The D-parameter items the monitors offer: one table of {name, register} rows per list and
// drive-model group (5: the two-axis drive). The monitors' requests are requests::ReadRegister,
// ReadInputs (st 02 00 00 00 08) and ReadOutputs (st 01 00 00 00 04), link/exchange.h.
#include <QStringList>

#include <span>

namespace tools {

struct MonitorItem {
    const char* name;
    int reg;
};

// The monitor view's rows: "Dn_00" ... "Dn_12" (13 items), or for the two-axis drive "D0.000" ...
// "D0.00D", "D0.012" and the same of block D1 (30 items).
std::span<const MonitorItem> MonitorItems(int group);
QStringList MonitorItemNames(int group);
// Register of item index in that list; -1 for an index outside it.
int MonitorItemRegister(int group, int index);
// The rows' initial selections.
constexpr int kMonitorDefaultItems[4] = {0, 2, 4, 10};

// The older monitor view's list: "Dn_00" ... "Dn_07" (8 items), or for the two-axis drive
// "D0.000" ... "D0.00D" and "D1.000" ... "D1.00D" (28 items).
std::span<const MonitorItem> DataShowItems(int group);
QStringList DataShowItemNames(int group);
int DataShowItemRegister(int group, int index);

// The D-parameter monitor's list: "Dn_00" ... "Dn_12", 16 items.
std::span<const MonitorItem> DParaMonitorItems();
QStringList DParaMonitorItemNames();
int DParaMonitorItemRegister(int index);

}  // namespace tools
