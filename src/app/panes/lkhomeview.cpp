#include "app/panes/lkhomeview.h"

CLKHomeView::CLKHomeView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
