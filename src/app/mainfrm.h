#pragma once
// The main window: it owns the document's one work view in its central area and replaces it by
// view id. The ribbon, the status bar and the docking panes are added around it.
#include "app/view.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

class CCorvaneRV1Doc;
class CWorkViewHub;

// View ids: the id a view switch is asked for, also the new view's creation id.
constexpr unsigned IDV_LK_HOME = 345;
constexpr unsigned IDV_RV_HOME = 346;
constexpr unsigned IDV_GZ_HOME = 347;
constexpr unsigned IDV_LK_PARA_EDITOR = 348;
constexpr unsigned IDV_LK_SCOPE = 350;
constexpr unsigned IDV_RV_PARA_EDITOR = 351;
constexpr unsigned IDV_RV_SCOPE = 353;
constexpr unsigned IDV_POS_CTRL = 368;
constexpr unsigned IDV_INNER_POS_CTRL = 369;
constexpr unsigned IDV_DATA_SHOW = 600;
constexpr unsigned IDV_DEBUG_CURVE = 610;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using ViewFactory = std::function<CView*()>;

    // One row of the view table.
    struct ViewEntry {
        unsigned nViewId;
        int nKind;               // kind in g_CurrentViewIndex, -1 for none
        const char* className;   // the class SwitchView builds
        ViewFactory factory;
    };
    // Every view id with its class, in id order.
    static const std::vector<ViewEntry>& ViewTable();

    // pDocument: the one document; when nullptr the frame makes its own. The document's first
    // view (CCorvaneRV1View) becomes the central work view and the active view.
    explicit CMainFrame(CCorvaneRV1Doc* pDocument = nullptr, QWidget* parent = nullptr);
    // Stops the work view's workers before the view goes.
    ~CMainFrame() override;

    // The newest main frame alive, or nullptr.
    static CMainFrame* Instance();

    // Shows a new view for nViewId as the only work view: builds a fresh view (also for the id
    // already shown), stops the old view's workers, attaches and initialises the new view, makes
    // it active and central, and deletes the old one. The first switch also sets g_pDocument.
    // Ids not in the view table are ignored (false). GUI thread.
    bool SwitchView(unsigned nViewId);

    // The view in the central area (the template view until the first switch).
    CView* GetWorkView() const { return m_pWorkView; }
    template <class T>
    T* GetWorkView() const
    {
        return qobject_cast<T*>(GetWorkView());
    }

    // The view that last took the focus, or was made active: the work view or a view in a pane.
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* pView);
    CCorvaneRV1Doc* GetActiveDocument() const { return m_pDocument; }

    // Replaces the factory SwitchView uses for nViewId (a known id only); returns the one before.
    ViewFactory SetViewFactory(unsigned nViewId, ViewFactory factory);

    CWorkViewHub* GetWorkViewHub() const { return m_pHub; }

private:
    void OnFocusChanged(QWidget* old, QWidget* now);

    CCorvaneRV1Doc* m_pDocument = nullptr;
    QPointer<CView> m_pWorkView;
    QPointer<CView> m_pActiveView;
    std::map<unsigned, ViewFactory> m_factories;
    CWorkViewHub* m_pHub = nullptr;
};
