#include "app/mainfrm.h"

#include "app/corvanerv1doc.h"
#include "app/corvanerv1view.h"
#include "app/panes/gzhomeview.h"
#include "app/panes/lkhomeview.h"
#include "app/panes/rvhomeview.h"
#include "app/programstate.h"
#include "app/workviewhub.h"
#include "params/lkparaeditorview.h"
#include "params/rvparaeditorview.h"
#include "scope/lkscopeview.h"
#include "scope/rvscopeview.h"
#include "tools/datashowviewdlg.h"
#include "tools/debugcurveview.h"
#include "tools/innerposctrlview.h"
#include "tools/posctrlview.h"

#include <QApplication>

namespace {
QPointer<CMainFrame> g_instance;

template <class T>
CMainFrame::ViewEntry Entry(unsigned id, int kind)
{
    return {id, kind, T::staticMetaObject.className(), [] { return static_cast<CView*>(new T); }};
}
} // namespace

const std::vector<CMainFrame::ViewEntry>& CMainFrame::ViewTable()
{
    static const std::vector<ViewEntry> table = {
        Entry<CLKHomeView>(IDV_LK_HOME, -1),
        Entry<CRVHomeView>(IDV_RV_HOME, 0),
        Entry<CGZHomeView>(IDV_GZ_HOME, -1),
        Entry<CLKParaEditorView>(IDV_LK_PARA_EDITOR, -1),
        Entry<CLKScopeView>(IDV_LK_SCOPE, -1),
        Entry<CRVParaEditorView>(IDV_RV_PARA_EDITOR, 1),
        Entry<CRVScopeView>(IDV_RV_SCOPE, 2),
        Entry<CPosCtrlView>(IDV_POS_CTRL, 3),
        Entry<InnerPosCtrlView>(IDV_INNER_POS_CTRL, -1),
        Entry<CDataShowViewDlg>(IDV_DATA_SHOW, 4),
        Entry<CDebugCurveView>(IDV_DEBUG_CURVE, 5),
    };
    return table;
}

CMainFrame::CMainFrame(CCorvaneRV1Doc* pDocument, QWidget* parent) : QMainWindow(parent), m_pDocument(pDocument)
{
    if (!m_pDocument)
        m_pDocument = new CCorvaneRV1Doc(this);
    for (const ViewEntry& entry : ViewTable())
        m_factories[entry.nViewId] = entry.factory;

    auto* templateView = new CCorvaneRV1View(this);
    m_pDocument->AddView(templateView);
    templateView->OnInitialUpdate();
    setCentralWidget(templateView);
    m_pWorkView = templateView;
    SetActiveView(templateView);

    m_pHub = new CWorkViewHub([this] { return GetWorkView(); }, this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    g_instance = this;
}

CMainFrame::~CMainFrame()
{
    // Focus moves while the children go; this frame no longer follows it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        disconnect(app, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    if (m_pWorkView) {
        m_pWorkView->StopWorkers();
        delete m_pWorkView.data();
    }
    if (g_pDocument == m_pDocument) {
        g_pDocument = nullptr;
        g_FirstViewSwitch = 1;
    }
}

CMainFrame* CMainFrame::Instance() { return g_instance; }

bool CMainFrame::SwitchView(unsigned nViewId)
{
    const auto found = m_factories.find(nViewId);
    if (found == m_factories.end() || !found->second)
        return false;

    if (g_FirstViewSwitch) {
        g_pDocument = GetActiveDocument();
        g_FirstViewSwitch = 0;
    }
    CView* pOldView = GetWorkView();
    CView* pNewView = found->second();
    if (!pNewView)
        return false;
    // A worker of the old view ends before anything of the old view goes; what it delivered and
    // the old view has not taken yet is dropped.
    if (pOldView)
        pOldView->StopWorkers();
    m_pHub->DropPending();

    CCorvaneRV1Doc* pDocument = pOldView && pOldView->GetDocument() ? pOldView->GetDocument() : m_pDocument;
    pNewView->hide();
    pNewView->setParent(this);
    pNewView->SetViewId(nViewId);
    pDocument->AddView(pNewView);
    pNewView->OnInitialUpdate();
    SetActiveView(pNewView);

    if (pOldView && centralWidget() == pOldView)
        takeCentralWidget();
    setCentralWidget(pNewView);
    pNewView->show();
    if (pOldView)
        pOldView->hide();
    m_pWorkView = pNewView;
    delete pOldView;  // leaves the document
    return true;
}

void CMainFrame::SetActiveView(CView* pView) { m_pActiveView = pView; }

CMainFrame::ViewFactory CMainFrame::SetViewFactory(unsigned nViewId, ViewFactory factory)
{
    const auto found = m_factories.find(nViewId);
    if (found == m_factories.end())
        return {};
    ViewFactory previous = std::move(found->second);
    found->second = std::move(factory);
    return previous;
}

void CMainFrame::OnFocusChanged(QWidget*, QWidget* now)
{
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<CView*>(w)) {
            // Views in this frame's panes too, floating ones included.
            for (QWidget* p = view; p; p = p->parentWidget()) {
                if (p == this) {
                    SetActiveView(view);
                    break;
                }
            }
            return;
        }
    }
}
