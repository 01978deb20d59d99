#pragma once
// The GZ family's home page (view id 347): "Corvane-Manufacture".
#include "app/panes/homeview.h"

class CGZHomeView : public CHomeView {
    Q_OBJECT
public:
    explicit CGZHomeView(QWidget* parent = nullptr);
};
