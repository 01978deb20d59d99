#include "tools/innerposctrlview.h"

InnerPosCtrlView::InnerPosCtrlView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
