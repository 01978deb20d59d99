#pragma once
// The oscilloscope (view id 353). Not built yet: shows its class name.
#include "app/view.h"

#include <array>
#include <cstdint>

class CRVScopeView : public CView {
    Q_OBJECT
public:
    explicit CRVScopeView(QWidget* parent = nullptr);

    // One sample set from the drive: count 4 (single mode) or 8 (continuous mode) samples;
    // pointIndex: the point index before it advanced. Called on the GUI thread by the work-view hub.
    virtual void OnScopeData(const std::array<int16_t, 8>& samples, int count, int pointIndex);
};
