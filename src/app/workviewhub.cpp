#include "app/workviewhub.h"

#include "core/view.h"
#include "link/serialport.h"
#include "scope/rvscopeview.h"

#include <QCoreApplication>
#include <QEvent>

CWorkViewHub::CWorkViewHub(WorkViewSource source, QObject* parent) : QObject(parent), m_source(std::move(source))
{
    // Queued always: a delivery runs on the GUI thread after the handler that is running now,
    // and the worker never waits for it.
    CLinkEvents* events = CLinkEvents::Instance();
    connect(events, &CLinkEvents::scopeData, this, &CWorkViewHub::DeliverScopeData, Qt::QueuedConnection);
}

void CWorkViewHub::DeliverScopeData(std::array<int16_t, 8> samples, int count, int pointIndex)
{
    if (auto* view = qobject_cast<CRVScopeView*>(m_source ? m_source() : nullptr))
        view->OnScopeData(samples, count, pointIndex);
}

void CWorkViewHub::DropPending() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }
