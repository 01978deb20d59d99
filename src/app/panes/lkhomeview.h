#pragma once
// The LK family's home page (view id 345): "Corvane-LK".
#include "app/panes/homeview.h"

class CLKHomeView : public CHomeView {
    Q_OBJECT
public:
    explicit CLKHomeView(QWidget* parent = nullptr);
};
