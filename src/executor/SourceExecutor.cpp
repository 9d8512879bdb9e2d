#include "SourceExecutor.h"

#include "common/EngineAssert.h"
#include "common/EngineLog.h"
#include "common/EngineSettings.h"
#include "operator/SourceOperator.h"

#include <QDebug>

#include <algorithm>
#include <limits>

SourceExecutor::SourceExecutor(QObject *parent)
    : QThread(parent), emptyPollMs(EngineSettings::emptyPollMs)
{
    EngineLog::line("SourceScheduler::SourceScheduler()");
    turnTimer.setSingleShot(true);
    turnTimer.setTimerType(Qt::PreciseTimer);
    connect(&turnTimer, &QTimer::timeout, this, &SourceExecutor::runNextSource);
    EngineLog::line("finish SourceScheduler::SourceScheduler()");
    streamingTimer.start();
}

SourceExecutor::~SourceExecutor()
{
    turnTimer.stop();
    if (isRunning()) {
        quit();
        wait();
    }
    for (SourceOperator *source : qAsConst(sources))
        delete source;
    sources.clear();
}

void SourceExecutor::startStreaming()
{
    if (streaming) {
        EngineLog::line("begin-streaming ignored: streaming has already begun");
        return;
    }
    streaming = true;
    streamingTimer.restart();
    runNextSource();
}

void SourceExecutor::runNextSource()
{
    turnQueued = false;
    turnTimer.stop();
    if (!streaming || stopped)
        return;

    const int count = sources.size();
    if (count == 0 || currentIndex < 0) {
        postNextTurn(emptyPollMs);
        qDebug("no query left\n");
        return;
    }
    currentIndex = (currentIndex + 1) % count;
    SourceOperator *source = sources.at(currentIndex);
    steppingSource = source;
    steppingSourceRemoved = false;
    source->step();
    steppingSource = nullptr;
    if (steppingSourceRemoved) {
        source->closeInput();
        delete source;
    }
    QThread::usleep(100);
    postNextTurn(nextTurnDelay());
}

void SourceExecutor::addSource(SourceOperator *source)
{
    EngineLog::line("added a source");
    ENGINE_ASSERT(source, "src/executor/SourceExecutor");
    if (currentIndex == -1)
        currentIndex = 0;
    sources.append(source);
    // A turn waiting for the other sources to become due would keep the new one waiting too.
    if (streaming && !stopped && !steppingSource && turnTimer.isActive())
        postNextTurn(0);
}

void SourceExecutor::stopStreaming()
{
    const qint64 seconds = streamingTimer.elapsed() / 1000;
    qDebug() << "Finished running over a period of " << seconds << "seconds.\n";
    stopped = true;
    turnTimer.stop();
    // The thread only idles; its end emits finished(), which ends the process.
    quit();
    wait();
}

void SourceExecutor::deleteAllSourceForAQueryPlan(int queryPlanId)
{
    EngineLog::printf("queryPlanId to delete=%d\n", queryPlanId);
    int deleted = 0;
    for (int i = 0; i < sources.size();) {
        SourceOperator *source = sources.at(i);
        qDebug() << "queryPlanId of source= " << source->queryPlanId << "\n";
        if (source->queryPlanId != queryPlanId) {
            ++i;
            continue;
        }
        source->closeSocket();
        if (source == steppingSource) {
            // Its step is still running (a nested event loop brought us here): it leaves the
            // list now and is destroyed when the step returns.
            steppingSourceRemoved = true;
        } else {
            source->closeInput();
            delete source;
        }
        qDebug("delete error0\n");
        sources.remove(i);
        qDebug("delete error1\n");
        qDebug("delete error2\n");
        ++deleted;
    }
    qDebug() << deleted << "sources deleted and " << sources.size() << "sources remain\n";
    currentIndex = 0;
}

void SourceExecutor::slowDownASource(int queryPlanId, int receiverOperatorId)
{
    for (SourceOperator *source : qAsConst(sources)) {
        if (source->queryPlanId == queryPlanId && source->receiverOperatorId == receiverOperatorId) {
            source->slowDown();
            EngineLog::printf("SLOW DOWN SUCCEED: source serving queryId=%d, receiverOperatorId=%d "
                              "has been slowed down\n",
                              source->queryPlanId, source->receiverOperatorId);
            return;
        }
    }
    EngineLog::printf("SLOW DOWN FAILED:source serving queryId=%d, receiverOperatorId=%d does not exist\n",
                      queryPlanId, receiverOperatorId);
}

void SourceExecutor::postNextTurn(int delayMs)
{
    if (delayMs <= 0) {
        turnTimer.stop();
        if (turnQueued)
            return;
        turnQueued = true;
        // Queued behind whatever already waits in the event loop (control frames, accepted
        // connections, socket notifications), which is thus handled between two turns.
        QMetaObject::invokeMethod(this, "runNextSource", Qt::QueuedConnection);
    } else if (!turnQueued) {
        // Every source is waiting: sleep in the event loop until the earliest is due rather
        // than spinning through turns that have nothing to do.
        turnTimer.start(delayMs);
    }
}

int SourceExecutor::nextTurnDelay() const
{
    if (sources.isEmpty())
        return 0;
    int delay = std::numeric_limits<int>::max();
    for (const SourceOperator *source : sources)
        delay = std::min(delay, source->msUntilNextStep());
    return delay;
}
