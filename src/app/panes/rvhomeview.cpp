#include "app/panes/rvhomeview.h"

CRVHomeView::CRVHomeView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
