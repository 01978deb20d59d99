#pragma once
// The parameter editor (view id 351). Not built yet: shows its class name.
#include "app/view.h"

class CRVParaEditorView : public CView {
    Q_OBJECT
public:
    explicit CRVParaEditorView(QWidget* parent = nullptr);

    // A parameter value read from the drive (value sign-extended from 16 bits; entryIndex: the
    // entry it answers). Called on the GUI thread by the work-view hub.
    virtual void OnParamValueRead(int value, int entryIndex);
};
