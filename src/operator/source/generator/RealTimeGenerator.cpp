/*
 * Paces emission against the process clock: step() does nothing until interval has passed since
 * lastEmitTime, then sends one tuple or a block, and msUntilNextStep tells the executor how long
 * it may sleep.
 */
#include "RealTimeGenerator.h"

#include "common/EngineSettings.h"
#include "common/ProcessClock.h"

RealTimeGenerator::RealTimeGenerator(qint32 interval, qint32 tuplesPerStep,
                                     std::unique_ptr<DataSource> dataSource)
    : Generator(std::move(dataSource)),
      interval(interval),
      tuplesPerStep(tuplesPerStep),
      lastEmitTime(ProcessClock::now())
{
}

bool RealTimeGenerator::ConsumeATuple()
{
    const QByteArray tuple = nextTuple();
    sendTuple(ProcessClock::now(), tuple);
    return true;
}

void RealTimeGenerator::slowDown()
{
    interval += EngineSettings::slowDownStepMs;
}

void RealTimeGenerator::step()
{
    // For example, with interval 100, the last emission at 1000 and now 1050, 50 is below 100, so
    // nothing is sent.
    if (qint64(ProcessClock::now()) - lastEmitTime < interval)
        return;
    if (tuplesPerStep == 1) {
        ConsumeATuple();
    } else {
        QVector<qint32> timestamps;
        QVector<QByteArray> tuples;
        // A count of zero or less skips the loop and sends a message of no tuples.
        if (tuplesPerStep > 0) {
            timestamps.reserve(tuplesPerStep);
            tuples.reserve(tuplesPerStep);
        }
        for (qint32 i = 0; i < tuplesPerStep; ++i) {
            timestamps.append(ProcessClock::now());
            tuples.append(nextTuple());
        }
        sendTupleBlock(std::move(timestamps), std::move(tuples));
    }
    // Taken after sending, so the time the send waited for the socket is not counted in the next
    // interval.
    lastEmitTime = ProcessClock::now();
}

int RealTimeGenerator::msUntilNextStep() const
{
    // For example, interval 100 with 30 ms elapsed gives 70, and a step that is past due gives 0.
    const qint64 remaining = qint64(interval) - (qint64(ProcessClock::now()) - lastEmitTime);
    return remaining > 0 ? int(remaining) : 0;
}
