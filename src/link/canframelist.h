#pragma once
// The CANopen console's frame list: one row per frame sent or received, numbered by a program-wide
// row counter, at most kCanListRowLimit rows. The model keeps the frames; the texts are made when
// a row is shown. GUI thread only.
#include "platform/can/canadapter.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <QTime>

#include <vector>

// A frame to list: when it was taken, which way, on which channel.
struct CanListEntry {
    QTime time;
    bool received = false;
    int channel = 0;
    platform::CanFrameRecord frame;
};

// Numbers the rows; lives for the whole program run, survives "数据清空" and a new console.
extern int g_CanRowCounter;
// When the counter has reached this, the next row empties the list and is numbered 0.
constexpr int kCanListRowLimit = 59999;

// "Seq", "Time", "CANIndex", "Tx-Rx", " ID ", "Frame", "Type", "DLC", "Data".
QStringList CanListColumns();
// The data bytes of a frame as "%02X " each (at most DLC and 8).
QString FormatCanData(const platform::CanFrameRecord& frame);

class CCanFrameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CCanFrameListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Lists the entries in order, each numbered by the row counter.
    void Append(const std::vector<CanListEntry>& entries);
    // Empties the list; the numbering goes on.
    void Clear();
    QString CellText(int row, int column) const;
    const CanListEntry& EntryAt(int row) const { return m_rows[static_cast<size_t>(row)].entry; }
    int SeqAt(int row) const { return m_rows[static_cast<size_t>(row)].seq; }

    static QColor RowColor() { return QColor(200, 200, 250); }
    static QColor EmptyAreaColor() { return QColor(230, 247, 247); }

private:
    struct Row {
        int seq = 0;
        CanListEntry entry;
    };
    std::vector<Row> m_rows;
};

// The list control: black on the row colour, the empty area in its own colour, follows the
// newest row.
class CColoredListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CColoredListCtrl(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
};
