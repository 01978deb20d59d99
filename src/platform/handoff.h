#pragma once
// Hand-offs through Qt's event queue, made visible to ThreadSanitizer. Qt is not built for it, so
// the lock of its event queue is not seen: what a thread wrote before and while it posted a call,
// and what that call reads on the receiving thread, would look like a race. Nothing in other builds.
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace platform {

// Held by a thread while it posts to another thread through Qt's event queue (a queued call, or a
// signal with a queued connection). In a ThreadSanitizer build a queued call passes the same lock
// on its receiving thread before it is delivered, so that the post is seen to happen before it.
// Never held across a wait for the receiver: a blocking call goes through BlockingQueuedCall.
class HandOffScope {
public:
    HandOffScope();
    ~HandOffScope();
    HandOffScope(const HandOffScope&) = delete;
    HandOffScope& operator=(const HandOffScope&) = delete;
};

// ThreadSanitizer's own ordering: what one thread did before HandOffRelease(key) happens before what
// another does after a later HandOffAcquire(key).
void HandOffRelease(const void* key);
void HandOffAcquire(const void* key);

namespace detail {

// The callable a blocking call hands over. Qt's copy of it is made by moving: each copy, once in
// place, releases its own address, and the call acquires that first; when done the call releases
// the poster's key, which the poster acquires when the blocking call returns.
template <class F>
class HandedOff {
public:
    HandedOff(F fn, const void* key) : m_fn(std::move(fn)), m_key(key) { HandOffRelease(this); }
    HandedOff(HandedOff&& other) : m_fn(std::move(other.m_fn)), m_key(other.m_key) { HandOffRelease(this); }
    HandedOff(const HandedOff& other) : m_fn(other.m_fn), m_key(other.m_key) { HandOffRelease(this); }
    HandedOff& operator=(const HandedOff&) = delete;
    void operator()()
    {
        HandOffAcquire(this);
        m_fn();
        HandOffRelease(m_key);
    }

private:
    F m_fn;
    const void* m_key;
};

} // namespace detail

// Runs fn in context's thread and returns when it is done (a blocking queued call), with what
// either side wrote seen by the other.
template <class F>
void BlockingQueuedCall(QObject* context, F fn)
{
    const char key = 0;
    QMetaObject::invokeMethod(context, detail::HandedOff<F>(std::move(fn), &key), Qt::BlockingQueuedConnection);
    HandOffAcquire(&key);
}

} // namespace platform
