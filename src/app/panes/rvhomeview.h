#pragma once
// The RV family's home page (view id 346), the program's start view: "CorvaneRV" and its version.
#include "app/panes/homeview.h"

class CRVHomeView : public CHomeView {
    Q_OBJECT
public:
    explicit CRVHomeView(QWidget* parent = nullptr);
};
