/*
 * Holds the fixed {name, register} tables of the monitor lists and answers lookups into them.
 * Group 5 selects the two-axis tables and every other group the single-axis ones; the D-parameter
 * list takes no group. Names turns a table into display strings in table order. Register maps a
 * list index back to its register, with -1 outside the table, so a combo box index can be passed
 * straight through.
 */
#include "tools/monitoritems.h"

namespace tools {
namespace {

// Each register is 0x1000 plus the name's hex suffix. The suffixes skip 08, 0C..0E, 10 and 11.
constexpr MonitorItem kMonitorSingle[] = {
    {"Dn_00", 0x1000}, {"Dn_01", 0x1001}, {"Dn_02", 0x1002}, {"Dn_03", 0x1003}, {"Dn_04", 0x1004},
    {"Dn_05", 0x1005}, {"Dn_06", 0x1006}, {"Dn_07", 0x1007}, {"Dn_09", 0x1009}, {"Dn_0A", 0x100A},
    {"Dn_0B", 0x100B}, {"Dn_0F", 0x100F}, {"Dn_12", 0x1012},
};

// Block D0 maps to 0x5000 plus the item and block D1 to 0x5100 plus the item, so D1.00A is 0x510A.
// Each block has 15 rows, ending in 012.
constexpr MonitorItem kMonitorTwoAxis[] = {
    {"D0.000", 0x5000}, {"D0.001", 0x5001}, {"D0.002", 0x5002}, {"D0.003", 0x5003},
    {"D0.004", 0x5004}, {"D0.005", 0x5005}, {"D0.006", 0x5006}, {"D0.007", 0x5007},
    {"D0.008", 0x5008}, {"D0.009", 0x5009}, {"D0.00A", 0x500A}, {"D0.00B", 0x500B},
    {"D0.00C", 0x500C}, {"D0.00D", 0x500D}, {"D0.012", 0x5012},
    {"D1.000", 0x5100}, {"D1.001", 0x5101}, {"D1.002", 0x5102}, {"D1.003", 0x5103},
    {"D1.004", 0x5104}, {"D1.005", 0x5105}, {"D1.006", 0x5106}, {"D1.007", 0x5107},
    {"D1.008", 0x5108}, {"D1.009", 0x5109}, {"D1.00A", 0x510A}, {"D1.00B", 0x510B},
    {"D1.00C", 0x510C}, {"D1.00D", 0x510D}, {"D1.012", 0x5112},
};

// Only the first 14 items of each block appear here; the 012 rows are left out.
constexpr MonitorItem kDataShowSingle[] = {
    {"Dn_00", 0x1000}, {"Dn_01", 0x1001}, {"Dn_02", 0x1002}, {"Dn_03", 0x1003},
    {"Dn_04", 0x1004}, {"Dn_05", 0x1005}, {"Dn_06", 0x1006}, {"Dn_07", 0x1007},
};

constexpr MonitorItem kDataShowTwoAxis[] = {
    {"D0.000", 0x5000}, {"D0.001", 0x5001}, {"D0.002", 0x5002}, {"D0.003", 0x5003},
    {"D0.004", 0x5004}, {"D0.005", 0x5005}, {"D0.006", 0x5006}, {"D0.007", 0x5007},
    {"D0.008", 0x5008}, {"D0.009", 0x5009}, {"D0.00A", 0x500A}, {"D0.00B", 0x500B},
    {"D0.00C", 0x500C}, {"D0.00D", 0x500D},
    {"D1.000", 0x5100}, {"D1.001", 0x5101}, {"D1.002", 0x5102}, {"D1.003", 0x5103},
    {"D1.004", 0x5104}, {"D1.005", 0x5105}, {"D1.006", 0x5106}, {"D1.007", 0x5107},
    {"D1.008", 0x5108}, {"D1.009", 0x5109}, {"D1.00A", 0x510A}, {"D1.00B", 0x510B},
    {"D1.00C", 0x510C}, {"D1.00D", 0x510D},
};

// These 16 rows are the single-axis items without 05 and 06, plus 0C..0E, 10 and 11.
constexpr MonitorItem kDParaMonitor[] = {
    {"Dn_00", 0x1000}, {"Dn_01", 0x1001}, {"Dn_02", 0x1002}, {"Dn_03", 0x1003},
    {"Dn_04", 0x1004}, {"Dn_07", 0x1007}, {"Dn_09", 0x1009}, {"Dn_0A", 0x100A},
    {"Dn_0B", 0x100B}, {"Dn_0C", 0x100C}, {"Dn_0D", 0x100D}, {"Dn_0E", 0x100E},
    {"Dn_0F", 0x100F}, {"Dn_10", 0x1010}, {"Dn_11", 0x1011}, {"Dn_12", 0x1012},
};

QStringList Names(std::span<const MonitorItem> items)
{
    QStringList names;
    names.reserve(static_cast<int>(items.size()));
    for (const MonitorItem& item : items)
        names << QString::fromLatin1(item.name);
    return names;
}

// The index is compared as an int before the size_t conversion, so a negative index returns -1
// instead of wrapping. Index 13 in the 13-row single list also gives -1.
int Register(std::span<const MonitorItem> items, int index)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return -1;
    return items[static_cast<size_t>(index)].reg;
}

}  // namespace

// Only group 5 is special; 0 and any unknown group fall back to the single-axis table.
std::span<const MonitorItem> MonitorItems(int group)
{
    if (group == 5)
        return kMonitorTwoAxis;
    return kMonitorSingle;
}

QStringList MonitorItemNames(int group) { return Names(MonitorItems(group)); }
int MonitorItemRegister(int group, int index) { return Register(MonitorItems(group), index); }

std::span<const MonitorItem> DataShowItems(int group)
{
    if (group == 5)
        return kDataShowTwoAxis;
    return kDataShowSingle;
}

QStringList DataShowItemNames(int group) { return Names(DataShowItems(group)); }
int DataShowItemRegister(int group, int index) { return Register(DataShowItems(group), index); }

std::span<const MonitorItem> DParaMonitorItems() { return kDParaMonitor; }
QStringList DParaMonitorItemNames() { return Names(kDParaMonitor); }
int DParaMonitorItemRegister(int index) { return Register(kDParaMonitor, index); }

}  // namespace tools
