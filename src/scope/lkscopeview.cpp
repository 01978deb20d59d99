#include "scope/lkscopeview.h"

CLKScopeView::CLKScopeView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
