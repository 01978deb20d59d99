#pragma once
// The data window "数据窗口": the scope's display lists as a table, one row per point, filled on
// request. The rows are virtual: the model formats a cell only when the table asks for it.
#include "platform/ui/dockablepane.h"
#include "scope/scoperecord.h"

#include <QAbstractTableModel>
#include <memory>

class QTableView;

// "序号", "时间", "通道1" … "通道4" over a copy of the lists: row i holds point i of every channel
// that has one; the time is that of the first channel (1 … 4) whose values are not empty.
class CScopeDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CScopeDataModel(QObject* parent = nullptr);
    // Replaces all rows by the points of lists.
    void Fill(const ScopeLists& lists);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The text of a cell ("%f" for times and values, empty where a channel has no point).
    QString CellText(int row, int column) const;

private:
    ScopeLists m_lists;
    int m_timeChannel = -1;
    int m_rows = 0;
};

class CRVScopeWatchView : public CDockablePane {
    Q_OBJECT
public:
    explicit CRVScopeWatchView(QWidget* parent = nullptr);

    // Fills the table from display, the display lists of the scope view, brings the output's
    // "示波器" tab to the front and writes the line there. The frame calls it while the scope view
    // is the work view.
    void OnShowScopeData(const ScopeLists& display);

    CScopeDataModel* Model() const { return m_model; }
    QTableView* List() const { return m_wndList; }

private:
    CScopeDataModel* m_model = nullptr;
    QTableView* m_wndList = nullptr;
};
