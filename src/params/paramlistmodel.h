#pragma once
// The parameter list's rows: the table model the editor's view shows, in-place edits commit to and
// the transfer takes its entries from and delivers read values to. GUI thread.
#include "params/paramtables.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

// The list's columns.
constexpr int PARAM_COLUMN_NAME = 0;
constexpr int PARAM_COLUMN_VALUE = 1;
constexpr int PARAM_COLUMN_UNIT = 2;
constexpr int PARAM_COLUMN_MIN = 3;
constexpr int PARAM_COLUMN_MAX = 4;
constexpr int PARAM_COLUMN_ATTRIBUTE = 5;
constexpr int PARAM_COLUMN_MODE = 6;
constexpr int PARAM_COLUMN_DESCRIPTION = 7;
constexpr int PARAM_COLUMN_COUNT = 8;

// One row as the table holds it: the eight cell texts and the check box.
struct ParamListRow {
    QString cells[PARAM_COLUMN_COUNT];
    bool checked = false;
};

class CParamListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CParamListModel(QObject* parent = nullptr);

    // Replaces every row; table says which registers the rows stand for.
    void Reset(const ParamTableSpec& table, std::vector<ParamListRow> rows);
    const ParamTableSpec& Table() const { return m_table; }

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // A cell's text; empty outside the table.
    QString Text(int row, int column) const;
    // Sets a cell's text unchanged (no trimming, no check); false outside the table.
    bool SetText(int row, int column, const QString& text);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    // Sets the check box of the given rows (rows outside the table are passed over).
    void SetCheckedRows(const QList<int>& rows, bool checked);
    // Sets the check box of every row.
    void SetAllChecked(bool checked);

    // The drive register of a row.
    uint16_t RegisterOfRow(int row) const;
    // How a register is named in output lines: "Fn_" + hexadecimal register, or, for the two-axis
    // tables, the name of its row when the register belongs to the table shown.
    QString EntryName(uint16_t reg) const;

    // The checked rows as transfer entries (register, value, limits, row, name), in row order.
    // With writableOnly, the first checked row whose value text may not be written ends the walk:
    // false, and *badReg (when given) names its register.
    bool CheckedEntries(std::vector<ParamEntry>* entries, bool writableOnly, uint16_t* badReg = nullptr) const;
    // A write's entries: the checked rows between the fixed guard entries of this table; the guard
    // entries are named like any register. False (nothing built) as CheckedEntries.
    bool WriteEntries(std::vector<ParamEntry>* entries, bool saveOnPowerOff, const WriteGuardCodes& codes,
                      uint16_t* badReg = nullptr) const;

    // A value read from the drive for a row: its value cell as a decimal number.
    void SetReadValue(int row, int value);

    // ---- QAbstractTableModel -------------------------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role on any cell (the text as given) and the check state of the name column.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool InTable(int row) const { return row >= 0 && row < RowCount(); }

    ParamTableSpec m_table;
    std::vector<ParamListRow> m_rows;
};
