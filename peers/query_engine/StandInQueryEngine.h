#pragma once

#include "ControlFrame.h"
#include "QueryEngineSettings.h"
#include "QueryPlanLibrary.h"
#include "TupleStreamDecoder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

class QProcess;
class QTcpSocket;

// A stand-in for the demonstrator's query engine: reads the saved plans, asks the source
// engine for one source per plan over the control connection, opens a receiver connection
// after each "ready", sends "begin-streaming", decodes the tuple streams and prints a live
// view once a second. Ends on stop() (SIGINT/SIGTERM in the program) or after the configured
// duration, always telling the engine "exit" when a control connection is open.
class StandInQueryEngine : public QObject
{
    Q_OBJECT
public:
    explicit StandInQueryEngine(const QueryEngineSettings &settings, QObject *parent = nullptr);
    ~StandInQueryEngine() override;

    // The whole life of the stand-in. Returns the exit status: 0 when every plan got a
    // source and every stream stayed well-formed, 1 otherwise.
    int run();

public slots:
    void stop();

private:
    struct PlanStream
    {
        QueryPlan plan;
        PlannedSourceRequest request;
        QTcpSocket *receiver = nullptr;
        TupleStreamDecoder decoder;
        qint64 tuples = 0;
        qint64 messages = 0;
        qint64 tuplesAtLastView = 0;
        qint64 lastDelayMs = -1;
        QByteArray newestTuple;
        bool newestIsNull = false;
        bool malformed = false;
        bool closed = false;
    };

    bool ensureFeedServers();
    bool startFeedServer(const QString &host, quint16 port);
    void stopFeedServer();
    QString findFeedServerProgram() const;
    bool connectControl();
    bool requestSource(PlanStream &stream);
    bool sendControl(const QByteArray &xmlText);
    QString waitForReply(int timeoutMs);
    bool waitWithoutEventLoop(int ms);
    void readReceiver(PlanStream *stream);
    void printView();
    void printSummary();
    void finish(int status);
    bool stopRequested() const;

    QueryEngineSettings settings;
    QTextStream out;
    std::vector<std::unique_ptr<PlanStream>> streams;
    QMap<QString, QString> feedAddresses;
    QPointer<QTcpSocket> control;
    ControlFrameReader replies;
    QProcess *feedServer = nullptr;
    QElapsedTimer clock;
    qint64 streamingStartMs = 0;
    qint64 lastViewMs = 0;
    bool haveClockOffset = false;
    qint64 clockOffsetMs = 0; // smallest (local receive time - engine send time) seen
    QTimer viewTimer;
    QTimer durationTimer;
    QEventLoop loop;
    bool stopping = false;
    bool finished = false;
    int exitStatus = 0;
};
