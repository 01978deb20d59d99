#pragma once
// The base of every view: a widget that may belong to the document (the work views in the main
// frame's central area) or live without one (views hosted in docking panes).
#include <QWidget>

class CCorvaneRV1Doc;

class CView : public QWidget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    // Leaves the document.
    ~CView() override;

    // The document the view belongs to; nullptr for a view hosted in a pane.
    CCorvaneRV1Doc* GetDocument() const { return m_pDocument; }

    // Runs once after the view was created and attached, before it is shown.
    virtual void OnInitialUpdate() {}

    // Stops the workers this view owns and returns when they have ended. The main frame calls it
    // before the view is deleted (view switch, frame destruction); a view that starts a worker
    // clears that worker's busy flag here and joins it. The view is still whole while it runs.
    virtual void StopWorkers() {}

    // True while the view is the current work view: the document's view of its class (between
    // view switches the document holds the work view alone). False for a view in a pane.
    bool IsWorkView() const;

    // The view id the view was created for (0 when not created by a view switch).
    unsigned ViewId() const { return m_nViewId; }
    void SetViewId(unsigned nViewId) { m_nViewId = nViewId; }

private:
    friend class CCorvaneRV1Doc;
    CCorvaneRV1Doc* m_pDocument = nullptr;  // cleared by the document when it goes
    unsigned m_nViewId = 0;
};

// Fills a view that is not built yet with a label naming its class.
void ShowPlaceholder(CView* view);
