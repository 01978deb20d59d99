#include "tools/posctrlview.h"

CPosCtrlView::CPosCtrlView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
