/*
 * Runs GUI-thread events for tests in three ways: a fixed number of rounds, until a condition
 * holds or a bound runs out, or for a fixed wall time. The last two sleep 1 ms between rounds and
 * end with one more round.
 */
#include "common/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void PumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // done is checked before the time, so a condition that already holds returns true even
        // with a zero bound.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // One last round runs what the finished work posted on its way out.
    PumpEvents();
    return true;
}

void PumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    PumpEvents();
}
