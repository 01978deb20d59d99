#pragma once
// The internal position control view (view id 369). Not built yet: shows its class name.
#include "core/view.h"

class InnerPosCtrlView : public CView {
    Q_OBJECT
public:
    explicit InnerPosCtrlView(QWidget* parent = nullptr);
};
