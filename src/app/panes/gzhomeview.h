#pragma once
// The GZ family's home page (view id 347). Not built yet: shows its class name.
#include "core/view.h"

class CGZHomeView : public CView {
    Q_OBJECT
public:
    explicit CGZHomeView(QWidget* parent = nullptr);
};
