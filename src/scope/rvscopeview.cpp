#include "scope/rvscopeview.h"

CRVScopeView::CRVScopeView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }

void CRVScopeView::OnScopeData(const std::array<int16_t, 8>&, int, int) {}
