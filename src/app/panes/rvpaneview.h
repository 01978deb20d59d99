#pragma once
// The navigation pane "CorvaneRV" at the left of the main frame. Its tree is not built yet: the
// pane shows its class name.
#include "platform/ui/dockablepane.h"

class CRVPaneView : public CDockablePane {
    Q_OBJECT
public:
    explicit CRVPaneView(QWidget* parent = nullptr);
};
