#pragma once
// The navigation pane "CorvaneRV" at the left of the main frame: one entry per main function of
// the RV drive family. A double-click on an entry switches the work view, opens a dialog, runs the
// setup wizard or opens the help document; the entries that switch the view are refused while an
// exchange runs.
#include "app/panes/navtreepane.h"

// The tree's control id.
constexpr int ID_RV_PANE_TREE = 343;

class CRVPaneView : public CNavTreePane {
    Q_OBJECT
public:
    explicit CRVPaneView(QWidget* parent = nullptr);

    // The tree's entries as the pane shows them, and what a double-click on each does.
    static Description RVDescription();
};

using CRVPaneToolBar = CPaneToolBar;
