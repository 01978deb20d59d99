#pragma once
// The position control view (view id 368). Not built yet: shows its class name.
#include "core/view.h"

class CPosCtrlView : public CView {
    Q_OBJECT
public:
    explicit CPosCtrlView(QWidget* parent = nullptr);
};
