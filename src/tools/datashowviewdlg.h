#pragma once
// The monitor view (view id 600). Not built yet: shows its class name.
#include "app/view.h"

class CDataShowViewDlg : public CView {
    Q_OBJECT
public:
    explicit CDataShowViewDlg(QWidget* parent = nullptr);
};
