#pragma once
// The LK strip-chart scope (view id 350). Not built yet: shows its class name.
#include "core/view.h"

class CLKScopeView : public CView {
    Q_OBJECT
public:
    explicit CLKScopeView(QWidget* parent = nullptr);
};
