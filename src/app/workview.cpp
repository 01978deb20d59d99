/*
 * Maps the current view kind to its view class and asks the document for that view.
 */
#include "app/workview.h"

#include "core/corvanerv1doc.h"
#include "app/panes/rvhomeview.h"
#include "core/programstate.h"
#include "params/rvparaeditorview.h"
#include "scope/rvscopeview.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugcurveview.h"
#include "tools/posctrlview.h"

const QMetaObject* WorkViewClassForKind(int kind)
{
    switch (kind) {
    case 0: return &CRVHomeView::staticMetaObject;
    case 1: return &CRVParaEditorView::staticMetaObject;
    case 2: return &CRVScopeView::staticMetaObject;
    case 3: return &CPosCtrlView::staticMetaObject;
    case 4: return &CDataShowViewDlg::staticMetaObject;
    case 5: return &CDebugCurveView::staticMetaObject;
    default: return nullptr;
    }
}

CView* GetWorkView()
{
    // Before a document exists there is no view, so the result is nullptr.
    if (!g_pDocument)
        return nullptr;
    return g_pDocument->GetView(WorkViewClassForKind(g_CurrentViewIndex));
}
