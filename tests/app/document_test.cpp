// The document: its fixed title and how it finds its views.
#include "core/corvanerv1doc.h"
#include "core/view.h"
#include "common/qtprint.h"
#include "params/rvparaeditorview.h"
#include "scope/rvscopeview.h"

#include <QDataStream>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// An empty subclass showing that GetView matches a view of a derived class.
class DerivedEditor : public CRVParaEditorView {};

// The title stays the fixed text whatever SetTitle or SetPathName is given; OnNewDocument clears
// the path but not the title.
TEST(Document, TitleIsAlwaysWoLan)
{
    CCorvaneRV1Doc doc;
    EXPECT_EQ(doc.GetTitle(), "沃澜");
    doc.SetTitle("other.dat");
    EXPECT_EQ(doc.GetTitle(), "沃澜");
    doc.SetPathName("/home/eng/params.dat");
    EXPECT_EQ(doc.GetPathName(), "/home/eng/params.dat");
    EXPECT_EQ(doc.GetTitle(), "沃澜");
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_EQ(doc.GetTitle(), "沃澜");
}

TEST(Document, SerializeStoresNothing)
{
    CCorvaneRV1Doc doc;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    doc.Serialize(out);
    EXPECT_TRUE(bytes.isEmpty());
}

// GetView returns the first added view of the asked class or one derived from it; with no match or
// a null class it returns the last added view, and nullptr only with no views.
TEST(Document, GetViewFindsTheClassOrFallsBackToTheLastView)
{
    CCorvaneRV1Doc doc;
    EXPECT_EQ(doc.GetView(&CRVScopeView::staticMetaObject), nullptr);

    CView plain;
    DerivedEditor editor;
    CRVScopeView scope;
    doc.AddView(&plain);
    doc.AddView(&editor);
    doc.AddView(&scope);
    doc.AddView(&scope);  // once only
    EXPECT_EQ(doc.Views().size(), 3);
    EXPECT_EQ(scope.GetDocument(), &doc);

    EXPECT_EQ(doc.GetView(&CRVParaEditorView::staticMetaObject), &editor);  // derived classes match
    EXPECT_EQ(doc.GetView(&CView::staticMetaObject), &plain);               // the first one
    EXPECT_EQ(doc.GetView(&CRVScopeView::staticMetaObject), &scope);
    EXPECT_EQ(doc.GetView(&QLabel::staticMetaObject), &scope);              // none: the last view
    EXPECT_EQ(doc.GetView(nullptr), &scope);
    EXPECT_EQ(doc.GetView<CRVParaEditorView>(), &editor);

    doc.RemoveView(&scope);
    EXPECT_EQ(scope.GetDocument(), nullptr);
    // The typed GetView gives nullptr when the fallback is of another class.
    EXPECT_EQ(doc.GetView<CRVScopeView>(), nullptr);  // the fallback is not a scope view
    EXPECT_EQ(doc.GetView(&CRVScopeView::staticMetaObject), &editor);
}

// Deleting a view takes it off the document; deleting the document leaves the other view alive but
// detached.
TEST(Document, ViewsLeaveTheDocumentWhenTheyGoAndTheOtherWayRound)
{
    auto* doc = new CCorvaneRV1Doc;
    auto* a = new CRVScopeView;
    QPointer<CRVScopeView> b = new CRVScopeView;
    doc->AddView(a);
    doc->AddView(b);
    delete a;
    EXPECT_EQ(doc->Views(), QList<CView*>{b.data()});
    delete doc;
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetDocument(), nullptr);
    delete b.data();
}

TEST(Document, AViewBelongsToOneDocument)
{
    CCorvaneRV1Doc first;
    CCorvaneRV1Doc second;
    CRVScopeView view;
    first.AddView(&view);
    // Adding to a second document moves the view there.
    second.AddView(&view);
    EXPECT_TRUE(first.Views().isEmpty());
    EXPECT_EQ(view.GetDocument(), &second);
}

} // namespace
