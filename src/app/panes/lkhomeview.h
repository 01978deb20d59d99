#pragma once
// The LK family's home page (view id 345). Not built yet: shows its class name.
#include "core/view.h"

class CLKHomeView : public CView {
    Q_OBJECT
public:
    explicit CLKHomeView(QWidget* parent = nullptr);
};
