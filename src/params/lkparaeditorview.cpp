/*
 * Shows a table view over an item model, and the view never edits cells itself. A click on column
 * 2 opens a lazily created CListViewEdit over that cell. The edit's commit handler calls
 * OnCommitEdit(1, 0), which stores the text into the remembered cell and hides the edit.
 */
#include "params/lkparaeditorview.h"

#include "params/listviewedit.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

CLKParaEditorView::CLKParaEditorView(QWidget* parent) : CView(parent)
{
    m_pModel = new QStandardItemModel(this);
    m_pList = new QTableView(this);
    m_pList->setObjectName(QStringLiteral("LkParamList"));
    m_pList->setModel(m_pModel);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setShowGrid(true);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setContextMenuPolicy(Qt::PreventContextMenu);
    m_pList->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);
    connect(m_pList, &QTableView::clicked, this,
            [this](const QModelIndex& index) { OnClickList(index.row(), index.column()); });
}

CLKParaEditorView::~CLKParaEditorView()
{
    // The handler captures this view; clearing it first keeps a focus loss during teardown from
    // calling into a half-destroyed view.
    if (m_edit)
        m_edit->SetCommitHandler({});
}

void CLKParaEditorView::OnClickList(int row, int column)
{
    if (column != kEditColumn || row < 0 || row >= m_pModel->rowCount() || column >= m_pModel->columnCount())
        return;
    if (!m_edit) {
        // The edit is parented to the viewport, so the rectangle from visualRect is already in the
        // edit's coordinates.
        m_edit = new CListViewEdit(m_pList->viewport());
        m_edit->setProperty("controlId", IDC_LK_LIST_VIEW_EDIT);
        m_edit->SetCommitHandler([this] { OnCommitEdit(1, 0); });
    }
    const QModelIndex cell = m_pModel->index(row, column);
    m_rcEdit = m_pList->visualRect(cell);
    m_edit->ShowOver(row, column, m_rcEdit, cell.data().toString());
}

void CLKParaEditorView::OnCommitEdit(int wParam, int lParam)
{
    if (!m_edit)
        return;
    if (wParam == 1)
        m_pModel->setData(m_pModel->index(m_edit->m_nItem, m_edit->m_nSubItem), m_edit->text());
    if (lParam == 0)
        m_edit->hide();
}
