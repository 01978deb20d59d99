#pragma once
// The hub on the GUI thread that hands what the link's workers deliver to the current work view.
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>

class CView;

// Takes what the link's workers deliver (CLinkEvents) on the GUI thread and hands it to the
// current work view of the right class, or drops it: values read go to the parameter editor,
// sample sets to the scope view. Deliveries are queued: a worker never waits for the GUI thread.
class CWorkViewHub : public QObject {
    Q_OBJECT
public:
    using WorkViewSource = std::function<CView*()>;

    // source gives the current work view; the hub listens to CLinkEvents::Instance().
    explicit CWorkViewHub(WorkViewSource source, QObject* parent = nullptr);

    void DeliverParamValueRead(int value, int entryIndex);
    void DeliverScopeData(std::array<int16_t, 8> samples, int count, int pointIndex);

    // Drops deliveries that are queued but not yet handed on: called when the work view is
    // replaced, so that what was read for the old view never reaches its successor.
    void DropPending();

private:
    WorkViewSource m_source;
};
