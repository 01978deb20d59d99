// The LK parameter list in the real main frame: empty as created, and its in-place edit on
// column 2, which a second click moves and whose commit goes to the list.
#include "app/mainfrm.h"
#include "common/capture.h"
#include "common/processguard.h"
#include "common/programreset.h"
#include "core/messageids.h"
#include "params/listviewedit.h"
#include "params/lkparaeditorview.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

class LKParaEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->IsCreated());
        frame->SendFrameMessage(WM_TREE_SELECT_LK, 1, 0);
        view = frame->GetWorkView<CLKParaEditorView>();
        ASSERT_NE(view, nullptr);
        // The edit commits on focus loss only while it is on the screen.
        frame->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        ResetProgramState();
    }
    void Click(int row, int column)
    {
        emit view->ListCtrl()->clicked(view->Model()->index(row, column));
        QCoreApplication::processEvents();
    }
    // Three rows of four columns, cell texts "r<row>c<column>".
    void Fill()
    {
        QStandardItemModel* model = view->Model();
        model->setColumnCount(4);
        for (int r = 0; r < 3; ++r) {
            QList<QStandardItem*> items;
            for (int c = 0; c < 4; ++c)
                items.append(new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
            items[0]->setCheckable(true);
            model->appendRow(items);
        }
    }

    const ProfileGuard profileGuard;
    MessageBoxCapture boxes;
    std::unique_ptr<CMainFrame> frame;
    CLKParaEditorView* view = nullptr;
};

TEST_F(LKParaEditor, IsAnEmptyListWithoutMenuOrHorizontalScrollBar)
{
    EXPECT_EQ(view->ViewId(), IDV_LK_PARA_EDITOR);
    EXPECT_EQ(view->Model()->rowCount(), 0);
    EXPECT_EQ(view->Model()->columnCount(), 0);
    EXPECT_EQ(view->ListCtrl()->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(view->ListCtrl()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    Click(0, 2);
    EXPECT_EQ(view->InPlaceEdit(), nullptr);
}

TEST_F(LKParaEditor, ColumnTwoOpensTheEditASecondClickMovesItAndTheCommitTakesItsText)
{
    Fill();
    Click(0, 1);
    Click(1, 3);
    EXPECT_EQ(view->InPlaceEdit(), nullptr);

    Click(0, 2);
    CListViewEdit* edit = view->InPlaceEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isHidden());
    EXPECT_EQ(edit->text(), QStringLiteral("r0c2"));
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_EQ(edit->geometry(), view->ListCtrl()->visualRect(view->Model()->index(0, 2)));
    EXPECT_EQ(edit->property("controlId").toInt(), IDC_LK_LIST_VIEW_EDIT);

    // A second click moves the open edit.
    Click(2, 2);
    EXPECT_FALSE(edit->isHidden());
    EXPECT_EQ(edit->m_nItem, 2);
    EXPECT_EQ(edit->text(), QStringLiteral("r2c2"));
    EXPECT_EQ(edit->geometry().top(), view->ListCtrl()->visualRect(view->Model()->index(2, 2)).top());

    // Losing the focus commits to this list.
    edit->setText(QStringLiteral(" 12 ab"));
    edit->OnEnKillfocus();
    EXPECT_TRUE(edit->isHidden());
    EXPECT_EQ(view->Model()->index(2, 2).data().toString(), QStringLiteral(" 12 ab"));
    EXPECT_EQ(view->Model()->index(0, 2).data().toString(), QStringLiteral("r0c2"));

    // So does a turn of the wheel over it.
    Click(1, 2);
    edit->setText(QStringLiteral("w"));
    QWheelEvent wheel(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(view->Model()->index(1, 2).data().toString(), QStringLiteral("w"));
    EXPECT_TRUE(edit->isHidden());

    // wParam 0 keeps the cell, lParam 1 keeps the edit shown.
    Click(0, 2);
    edit->setText(QStringLiteral("x"));
    view->OnCommitEdit(0, 1);
    EXPECT_EQ(view->Model()->index(0, 2).data().toString(), QStringLiteral("r0c2"));
    EXPECT_FALSE(edit->isHidden());
}

} // namespace
