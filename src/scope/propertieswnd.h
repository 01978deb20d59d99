#pragma once
// The scope settings pane "示波器设置". Not built yet: the pane shows its class name.
#include "platform/ui/dockablepane.h"

class CPropertiesWnd : public CDockablePane {
    Q_OBJECT
public:
    explicit CPropertiesWnd(QWidget* parent = nullptr);
};
