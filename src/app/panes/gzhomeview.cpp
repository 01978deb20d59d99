#include "app/panes/gzhomeview.h"

CGZHomeView::CGZHomeView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
