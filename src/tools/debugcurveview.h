#pragma once
// The debug-curve view (view id 610). Not built yet: shows its class name.
#include "core/view.h"

class CDebugCurveView : public CView {
    Q_OBJECT
public:
    explicit CDebugCurveView(QWidget* parent = nullptr);
};
