#include "params/lkparaeditorview.h"

CLKParaEditorView::CLKParaEditorView(QWidget* parent) : CView(parent) { ShowPlaceholder(this); }
