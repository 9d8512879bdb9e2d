#pragma once

#include "executor/SourceExecutor.h"
#include "socket/StreamSourceServer.h"
#include "socket/StreamSourceSocket.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>

class QIODevice;
class SourceOperator;

// The Stream Source Engine: its control server, the source created by the last source request
// while it waits for its receiver connection, and the executor that steps the sources.
class StreamSourceEngine : public QObject
{
    Q_OBJECT
public:
    explicit StreamSourceEngine(QObject *parent = nullptr);
    ~StreamSourceEngine() override;

    // Carries out one control message read from the control connection.
    void processMessage(QDomDocument message);
    // Frames document and writes it onto socket, waiting for it to leave.
    static void writeControlMessage(QIODevice *socket, QDomDocument document);

    void acceptControlConnection(qintptr socketDescriptor);
    void connectNextSourceSocket(qintptr socketDescriptor);
    void processSourceRequest(const QDomElement &request);
    void setNextSource(SourceOperator *source);

    quint16 serverPort() const { return server.serverPort(); }
    SourceExecutor &sourceExecutor() { return executor; }
    SourceOperator *pendingSource() const { return nextSource; }
    StreamSourceSocket *controlConnection() const { return controlSocket; }

signals:
    void finished();

public slots:
    void quit();

private:
    // Sets the identifiers of a new source from its request element and keeps it as the
    // pending source.
    void keepAsNextSource(SourceOperator *source, const QDomElement &request);

    StreamSourceServer server;
    // Guarded: reads as null once the control connection has closed and its socket is gone.
    QPointer<StreamSourceSocket> controlSocket;
    SourceOperator *nextSource = nullptr;
    SourceExecutor executor;
};

// A "queryPlanId" or "receiverOperatorId" attribute: decimal text of a signed 16-bit value,
// 0 when missing, not a number or out of range.
qint32 parseIdentifier(const QString &text);
