#include "tools/debugcurveview.h"

CDebugCurveView::CDebugCurveView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
