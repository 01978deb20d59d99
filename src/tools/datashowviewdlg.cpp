#include "tools/datashowviewdlg.h"

CDataShowViewDlg::CDataShowViewDlg(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
