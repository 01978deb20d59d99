/*
 * Holds the CAN frames shown in the console's list and draws them. Append numbers each entry with
 * the program-wide g_CanRowCounter. When that counter reaches kCanListRowLimit, Append empties the
 * model and starts again at 0. Cell texts are built from the stored frame only when a view asks
 * for them. CColoredListCtrl fixes the row heights, column widths and colours, and scrolls to the
 * bottom after every insertion.
 */
#include "link/canframelist.h"

#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>

int g_CanRowCounter = 0;

QStringList CanListColumns()
{
    return {QStringLiteral("Seq"),   QStringLiteral("Time"), QStringLiteral("CANIndex"),
            QStringLiteral("Tx-Rx"), QStringLiteral(" ID "), QStringLiteral("Frame"),
            QStringLiteral("Type"),  QStringLiteral("DLC"),  QStringLiteral("Data")};
}

QString FormatCanData(const platform::CanFrameRecord& frame)
{
    QString text;
    // At most eight bytes, even when dataLen is larger; a dataLen of 0 gives an empty text.
    const int n = std::min<int>(8, frame.dataLen);
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("%1 ").arg(frame.data[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

CCanFrameListModel::CCanFrameListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CCanFrameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CCanFrameListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 9; }

QString CCanFrameListModel::CellText(int row, int column) const
{
    // A row out of range gives an empty text instead of indexing m_rows.
    if (row < 0 || row >= rowCount())
        return {};
    const Row& r = m_rows[static_cast<size_t>(row)];
    const platform::CanFrameRecord& f = r.entry.frame;
    switch (column) {
    case 0: return QString::number(r.seq);
    case 1: return r.entry.time.toString(QStringLiteral("hh:mm:ss:zzz"));
    case 2: return QString::number(r.entry.channel);
    case 3: return r.entry.received ? QStringLiteral("Receive") : QStringLiteral("Send");
    // The ID as eight upper-case hex digits: 0x601 gives "00000601".
    case 4: return QStringLiteral("%1").arg(f.id, 8, 16, QLatin1Char('0')).toUpper();
    // Sent frames always show Data and Standard; the flags count only for received frames.
    case 5: return r.entry.received && f.remoteFlag ? QStringLiteral("Remote") : QStringLiteral("Data");
    case 6: return r.entry.received && f.externFlag ? QStringLiteral("Extended") : QStringLiteral("Standard");
    case 7: return QString::number(f.dataLen);
    case 8: return FormatCanData(f);
    default: return {};
    }
}

QVariant CCanFrameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole: return CellText(index.row(), index.column());
    // Every row gets the same background.
    case Qt::BackgroundRole: return RowColor();
    case Qt::ForegroundRole: return QColor(Qt::black);
    case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant CCanFrameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QStringList columns = CanListColumns();
    return section >= 0 && section < columns.size() ? QVariant(columns[section]) : QVariant();
}

void CCanFrameListModel::Append(const std::vector<CanListEntry>& entries)
{
    size_t i = 0;
    while (i < entries.size()) {
        // Tested inside the loop, so a batch that crosses the limit is split. With the counter at
        // 59998 and three entries: one row numbered 59998 goes in and the counter reaches 59999.
        // The model is then emptied, and the other two entries become rows 0 and 1.
        if (g_CanRowCounter >= kCanListRowLimit) {
            beginResetModel();
            m_rows.clear();
            g_CanRowCounter = 0;
            endResetModel();
        }
        // The rows up to the next restart of the numbering go in as one block.
        const size_t room = static_cast<size_t>(kCanListRowLimit - g_CanRowCounter);
        const size_t n = std::min(room, entries.size() - i);
        const int first = rowCount();
        // n is at least 1 here: the counter is below the limit after the check above, and an entry
        // is left.
        beginInsertRows({}, first, first + static_cast<int>(n) - 1);
        for (size_t k = 0; k < n; ++k)
            m_rows.push_back(Row{g_CanRowCounter++, entries[i + k]});
        endInsertRows();
        i += n;
    }
}

void CCanFrameListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

CColoredListCtrl::CColoredListCtrl(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    // Fixed row heights keep a list of many rows fast.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    QPalette pal = palette();
    // This colour fills the area below the last row; the rows themselves take RowColor from the
    // model.
    pal.setColor(QPalette::Base, CCanFrameListModel::EmptyAreaColor());
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
}

void CColoredListCtrl::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    // One width for each of the nine columns the model reports, in CanListColumns order.
    const int widths[9] = {50, 100, 85, 85, 85, 85, 85, 60, 180};
    for (int c = 0; c < 9; ++c)
        setColumnWidth(c, widths[c]);
    if (model)
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { scrollToBottom(); });
}
