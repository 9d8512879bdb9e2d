#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QVector>

class SourceOperator;

// Keeps the scheduled sources and steps them one per turn, cyclically in list order. Each
// turn posts the next one through the main event loop, so control frames and new connections
// are handled between turns. The object lives on the main thread: every slot runs there. The
// thread it stands for only idles; its end on "exit" is what ends the process.
class SourceExecutor : public QThread
{
    Q_OBJECT
public:
    explicit SourceExecutor(QObject *parent = nullptr);
    ~SourceExecutor() override;

    const QVector<SourceOperator *> &scheduledSources() const { return sources; }
    bool isStreaming() const { return streaming; }
    // Period of the turns while no source is scheduled.
    void setEmptyPollInterval(int milliseconds) { emptyPollMs = milliseconds; }

public slots:
    void startStreaming();
    void runNextSource();
    void addSource(SourceOperator *source);
    void stopStreaming();
    void deleteAllSourceForAQueryPlan(int queryPlanId);
    void slowDownASource(int queryPlanId, int receiverOperatorId);

private:
    void postNextTurn(int delayMs);
    int nextTurnDelay() const;

    qint32 currentIndex = -1;
    bool streaming = false;
    QElapsedTimer streamingTimer;
    QVector<SourceOperator *> sources;

    // The source whose step is running, and whether a "delete" took it out of the list
    // meanwhile: it is destroyed only once its step has returned.
    SourceOperator *steppingSource = nullptr;
    bool steppingSourceRemoved = false;

    bool stopped = false;
    bool turnQueued = false;
    QTimer turnTimer;
    int emptyPollMs;
};
