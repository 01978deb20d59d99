#pragma once
// The LK parameter list (view id 348). Not built yet: shows its class name.
#include "core/view.h"

class CLKParaEditorView : public CView {
    Q_OBJECT
public:
    explicit CLKParaEditorView(QWidget* parent = nullptr);
};
