#pragma once
// Finding the current work view.
#include "core/view.h"

#include <QObject>

// The view class of a work-view kind as g_CurrentViewIndex holds it: 0 CRVHomeView,
// 1 CRVParaEditorView, 2 CRVScopeView, 3 CPosCtrlView, 4 CDataShowViewDlg, 5 CDebugCurveView;
// nullptr for any other kind.
const QMetaObject* WorkViewClassForKind(int kind);

// The current work view: the document's view for the kind in g_CurrentViewIndex. The document
// holds exactly one view between switches, so this is the view in the main frame's central area
// whatever its class, also when a pane holds the focus. nullptr before the first view switch.
// GUI thread only: workers never look views up, they deliver through CLinkEvents, queued (the
// scope's sample sets through CWorkViewHub, app/workviewhub.h; values read to the editor's transfer
// runner).
CView* GetWorkView();

// The current work view when it is of class T, else nullptr. Commands meant for one kind of
// view reach it this way and are dropped when another kind is shown.
template <class T>
T* GetWorkView()
{
    return qobject_cast<T*>(GetWorkView());
}
