/*
 * Shows the scope's display lists as a read-only table, one row per point. Fill copies the lists
 * into the model and works out the row count and which channel supplies the time column. The view
 * then pulls the text of each visible cell through data and CellText, so only the cells on screen
 * are ever formatted. The pane builds the model and table once, and OnShowScopeData refills the
 * model and reports the refill in the output window.
 */
#include "scope/rvscopewatchview.h"

#include "core/outputlog.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <climits>

namespace {

// Fixed six decimals, so every time and value cell has the same form and the columns line up.
QString WatchCell(double v) { return QString::asprintf("%f", v); }

} // namespace

CScopeDataModel::CScopeDataModel(QObject* parent) : QAbstractTableModel(parent) {}

void CScopeDataModel::Fill(const ScopeLists& lists)
{
    // The reset pair around the copy makes any attached view drop its cached rows and ask rowCount
    // again.
    beginResetModel();
    m_lists = lists;
    m_timeChannel = -1;
    std::size_t rows = 0;
    // The time column follows the first non-empty channel, and the row count is the longest
    // channel. For example, with channel 1 empty, channel 2 at 500 points and channel 3 at 800,
    // time comes from channel 2 and there are 800 rows.
    for (int ch = 0; ch < 4; ++ch) {
        const std::size_t n = m_lists.Value[ch].size();
        if (n > 0 && m_timeChannel < 0)
            m_timeChannel = ch;
        rows = std::max(rows, n);
    }
    // Qt row counts are int, so a list longer than INT_MAX is cut to INT_MAX rows.
    m_rows = static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(INT_MAX)));
    endResetModel();
}

int CScopeDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int CScopeDataModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QString CScopeDataModel::CellText(int row, int column) const
{
    // Out-of-range rows give empty text instead of indexing the lists.
    if (row < 0 || row >= m_rows)
        return {};
    const auto r = static_cast<std::size_t>(row);
    switch (column) {
    // The serial number is 1-based.
    case 0: return QString::number(row + 1);
    case 1:
        // Past the end of the time channel the cell stays blank, for example rows 501 to 800 in a
        // 500/800 split.
        if (m_timeChannel >= 0 && r < m_lists.Time[m_timeChannel].size())
            return WatchCell(m_lists.Time[m_timeChannel][r]);
        return {};
    case 2:
    case 3:
    case 4:
    case 5:
        // Columns 2 to 5 map to channels 0 to 3, and a channel shorter than the row count leaves
        // its later cells blank.
        if (r < m_lists.Value[column - 2].size())
            return WatchCell(m_lists.Value[column - 2][r]);
        return {};
    default: return {};
    }
}

QVariant CScopeDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return CellText(index.row(), index.column());
}

QVariant CScopeDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and unknown sections go to the base class, so only the six
    // column titles are replaced.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 5)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[6] = {"序号", "时间", "通道1", "通道2", "通道3", "通道4"};
    return QString::fromUtf8(names[section]);
}

CRVScopeWatchView::CRVScopeWatchView(QWidget* parent)
    : CDockablePane(QStringLiteral("数据窗口"), QStringLiteral("ScopeWatch"), parent)
{
    m_model = new CScopeDataModel(this);
    m_wndList = new QTableView(this);
    m_wndList->setObjectName(QStringLiteral("ScopeWatchList"));
    m_wndList->setModel(m_model);
    // Clicks select whole rows, and NoEditTriggers keeps every cell read-only.
    m_wndList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wndList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wndList->setShowGrid(true);
    m_wndList->verticalHeader()->hide();
    // Fixed row heights and column widths keep a million rows as cheap as a hundred.
    m_wndList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_wndList->verticalHeader()->setDefaultSectionSize(m_wndList->fontMetrics().height() + 4);
    m_wndList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_wndList->horizontalHeader()->setDefaultSectionSize(130);
    m_wndList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_wndList->setContentsMargins(1, 1, 1, 1);
    setWidget(m_wndList);
}

void CRVScopeWatchView::OnShowScopeData(const ScopeLists& display)
{
    m_model->Fill(display);
    SelectOutputTab(2);
    OutputMessage(QStringLiteral("========== 数据窗口输出各通道数据...... =========="), 3);
}
