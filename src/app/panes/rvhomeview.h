#pragma once
// The RV family's home page (view id 346). Not built yet: shows its class name.
#include "core/view.h"

class CRVHomeView : public CView {
    Q_OBJECT
public:
    explicit CRVHomeView(QWidget* parent = nullptr);
};
