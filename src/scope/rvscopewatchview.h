#pragma once
// The data window "数据窗口": the recorded scope points as a table. Not built yet: the pane
// shows its class name.
#include "platform/ui/dockablepane.h"

class CRVScopeWatchView : public CDockablePane {
    Q_OBJECT
public:
    explicit CRVScopeWatchView(QWidget* parent = nullptr);
};
