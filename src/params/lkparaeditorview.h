#pragma once
// The LK parameter list (view id 348): a list with a check box per row and grid lines, without
// columns or rows of its own. A click on column 2 lays the in-place edit over that cell (also
// while it is open elsewhere: the edit moves); its commit goes to this view.
#include "core/view.h"

#include <QRect>

class CListViewEdit;
class QStandardItemModel;
class QTableView;

// Control id of the in-place edit.
constexpr int IDC_LK_LIST_VIEW_EDIT = 349;

class CLKParaEditorView : public CView {
    Q_OBJECT
public:
    explicit CLKParaEditorView(QWidget* parent = nullptr);
    ~CLKParaEditorView() override;

    // A click on a cell: column 2 opens (or moves) the edit there.
    void OnClickList(int row, int column);
    // wParam 1 takes the edit's text into its cell, lParam 0 hides the edit.
    void OnCommitEdit(int wParam, int lParam);

    QTableView* ListCtrl() const { return m_pList; }
    QStandardItemModel* Model() const { return m_pModel; }
    CListViewEdit* InPlaceEdit() const { return m_edit; }

    static constexpr int kEditColumn = 2;

private:
    QStandardItemModel* m_pModel = nullptr;
    QTableView* m_pList = nullptr;
    CListViewEdit* m_edit = nullptr;
    QRect m_rcEdit;
};
