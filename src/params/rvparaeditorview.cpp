#include "params/rvparaeditorview.h"

CRVParaEditorView::CRVParaEditorView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }

void CRVParaEditorView::OnParamValueRead(int, int) {}
