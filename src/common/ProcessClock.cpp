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

ProcessClock::Source testSource = nullptr;

} // namespace

namespace ProcessClock {

qint32 now()
{
    if (testSource)
        return testSource();
    return static_cast<qint32>(startTimer().timer.elapsed());
}

} // namespace ProcessClock

void ProcessClock::setSourceForTesting(Source source)
{
    testSource = source;
}
