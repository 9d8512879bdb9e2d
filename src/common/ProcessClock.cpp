#include "ProcessClock.h"

#include <QElapsedTimer>

namespace {

// Started by static initialisation, that is when the process starts.
struct StartTimer
{
    StartTimer() { timer.start(); }
    QElapsedTimer timer;
};

StartTimer &startTimer()
{
    static StartTimer instance;
    return instance;
}

const bool startedAtLoad = (startTimer(), true);

} // namespace

namespace ProcessClock {

qint32 now()
{
    return static_cast<qint32>(startTimer().timer.elapsed());
}

} // namespace ProcessClock
