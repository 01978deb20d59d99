/*
 * A table model for a parameter list: each row holds one text per column plus a check flag, and
 * the shown table's kind maps row numbers to registers. Views read and change cells through data
 * and setData, while callers use Text, SetText and the check methods, which emit dataChanged for
 * the cells they touched. CheckedEntries turns checked rows into entries, and WriteEntries adds
 * the write framing to them.
 */
#include "params/paramlistmodel.h"

#include "core/textnumber.h"

#include <algorithm>

namespace {

struct ColumnSpec {
    const char* caption;
};
constexpr ColumnSpec kColumns[PARAM_COLUMN_COUNT] = {
    {"参数"}, {"参数值"}, {"单位"}, {"最小值"}, {"最大值"}, {"属性"}, {"关联模式"}, {"说明"},
};

} // namespace

CParamListModel::CParamListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Replaces the table and all rows inside a model reset, so attached views drop every index and
// reload.
void CParamListModel::Reset(const ParamTableSpec& table, std::vector<ParamListRow> rows)
{
    beginResetModel();
    m_table = table;
    m_rows = std::move(rows);
    endResetModel();
}

QString CParamListModel::Text(int row, int column) const
{
    if (!InTable(row) || column < 0 || column >= PARAM_COLUMN_COUNT)
        return QString();
    return m_rows[static_cast<size_t>(row)].cells[column];
}

bool CParamListModel::SetText(int row, int column, const QString& text)
{
    if (!InTable(row) || column < 0 || column >= PARAM_COLUMN_COUNT)
        return false;
    m_rows[static_cast<size_t>(row)].cells[column] = text;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool CParamListModel::IsChecked(int row) const { return InTable(row) && m_rows[static_cast<size_t>(row)].checked; }

void CParamListModel::SetChecked(int row, bool checked) { SetCheckedRows({row}, checked); }

void CParamListModel::SetCheckedRows(const QList<int>& rows, bool checked)
{
    // first starts past the end and last at -1, so the signalled span covers only rows actually
    // set. E.g. rows {5, 2, 9} in a 10-row table signal rows 2 to 9 once; a list with no valid row
    // signals nothing.
    int first = RowCount();
    int last = -1;
    for (int r : rows) {
        if (!InTable(r))
            continue;
        m_rows[static_cast<size_t>(r)].checked = checked;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    if (last >= 0)
        emit dataChanged(index(first, PARAM_COLUMN_NAME), index(last, PARAM_COLUMN_NAME), {Qt::CheckStateRole});
}

void CParamListModel::SetAllChecked(bool checked)
{
    for (ParamListRow& row : m_rows)
        row.checked = checked;
    if (!m_rows.empty())
        emit dataChanged(index(0, PARAM_COLUMN_NAME), index(RowCount() - 1, PARAM_COLUMN_NAME), {Qt::CheckStateRole});
}

uint16_t CParamListModel::RegisterOfRow(int row) const { return ::RegisterOfRow(m_table.kind, row); }

QString CParamListModel::EntryName(uint16_t reg) const
{
    if (!IsTwoAxisTable(m_table.kind))
        return FnName(reg);
    // The row's name only for a register of the shown table.
    if (!RegisterInTable(m_table.kind, RowCount(), reg))
        return FnName(reg);
    return Text(RowOfRegister(m_table.kind, reg), PARAM_COLUMN_NAME);
}

bool CParamListModel::CheckedEntries(std::vector<ParamEntry>* entries, bool writableOnly, uint16_t* badReg) const
{
    // The output is cleared at the start and again on failure, so a false result never leaves a
    // partial list.
    entries->clear();
    for (int r = 0; r < RowCount(); ++r) {
        const ParamListRow& row = m_rows[static_cast<size_t>(r)];
        if (!row.checked)
            continue;
        const uint16_t reg = RegisterOfRow(r);
        const QString& text = row.cells[PARAM_COLUMN_VALUE];
        // With writableOnly, the first checked row whose value text is not writable stops the
        // scan, and its register goes to badReg if one is given. The clamp below keeps a typed
        // number past either 16-bit range one step outside it, e.g. 70000 becomes 65536 and -40000
        // becomes -32769.
        if (writableOnly && !IsWritableValueText(text)) {
            if (badReg)
                *badReg = reg;
            entries->clear();
            return false;
        }
        // The number as typed stays beside its 16 bits: the range check compares it uncut.
        entries->push_back({reg, CellTextToInt16(text), CellTextToInt16(row.cells[PARAM_COLUMN_MIN]),
                            CellTextToInt16(row.cells[PARAM_COLUMN_MAX]), r, EntryName(reg),
                            static_cast<int>(std::clamp(LeadingInteger(text), -32769LL, 65536LL))});
    }
    return true;
}

bool CParamListModel::WriteEntries(std::vector<ParamEntry>* entries, bool saveOnPowerOff,
                                   const WriteGuardCodes& codes, uint16_t* badReg) const
{
    std::vector<ParamEntry> rows;
    if (!CheckedEntries(&rows, true, badReg)) {
        entries->clear();
        return false;
    }
    *entries = FramedWriteEntries(rows, m_table.kind, saveOnPowerOff, codes);
    // CheckedEntries gives every entry a row of zero or more, so an entry with a negative row was
    // added by the framing; it is named by its register.
    for (ParamEntry& e : *entries)
        if (e.row < 0)
            e.name = EntryName(e.reg);
    return true;
}

void CParamListModel::SetReadValue(int row, int value) { SetText(row, PARAM_COLUMN_VALUE, QString::number(value)); }

// The table is flat: any valid parent has no children.
int CParamListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int CParamListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : PARAM_COLUMN_COUNT; }

QVariant CParamListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !InTable(index.row()) || index.column() >= PARAM_COLUMN_COUNT)
        return {};
    const ParamListRow& row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.cells[index.column()];
    case Qt::CheckStateRole:
        if (index.column() == PARAM_COLUMN_NAME)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

bool CParamListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !InTable(index.row()))
        return false;
    if (role == Qt::CheckStateRole && index.column() == PARAM_COLUMN_NAME) {
        // Only Qt::Checked counts as checked; a partial state clears the row.
        SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole)
        return SetText(index.row(), index.column(), value.toString());
    return false;
}

Qt::ItemFlags CParamListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag is set, so views cannot open their own editor; cells change only
    // through calls from code.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == PARAM_COLUMN_NAME)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CParamListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= PARAM_COLUMN_COUNT)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}
