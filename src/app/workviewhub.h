#pragma once
// The hub on the GUI thread that hands the scope sample sets the link's workers deliver to the
// current work view.
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>

class CView;

// Takes the sample sets the link's workers deliver (CLinkEvents::scopeData) on the GUI thread and
// hands them to the current work view when it is the scope view, or drops them. Deliveries are
// queued: a worker never waits for the GUI thread. (Values read go straight to the parameter
// editor's transfer runner, which takes them while its view is the work view.)
class CWorkViewHub : public QObject {
    Q_OBJECT
public:
    using WorkViewSource = std::function<CView*()>;

    // source gives the current work view; the hub listens to CLinkEvents::Instance().
    explicit CWorkViewHub(WorkViewSource source, QObject* parent = nullptr);

    void DeliverScopeData(std::array<int16_t, 8> samples, int count, int pointIndex);

    // Drops deliveries that are queued but not yet handed on: called when the work view is
    // replaced, so that what was read for the old view never reaches its successor.
    void DropPending();

private:
    WorkViewSource m_source;
};
