/*
 * Ties the control server, one pending source and the executor thread together. Control messages
 * from the control socket reach processMessage. A source request builds a source, keeps it as
 * nextSource and replies ready or fail. The next receiver connection accepted by the server is
 * given to that source, which is then passed to the executor. The streaming, exit, delete and
 * slow-down messages become calls on the executor, invoked by method name, and when the executor's
 * thread finishes the engine emits finished.
 */
#include "StreamSourceEngine.h"

#include "common/CriticalBox.h"
#include "common/EngineAssert.h"
#include "common/EngineLog.h"
#include "common/EngineSettings.h"
#include "operator/SourceOperator.h"
#include "operator/source/generator/RealTimeGenerator.h"
#include "operator/source/generator/data_source/LineFileDataSource.h"
#include "wrapper/DataWrapper.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QTcpSocket>

#include <memory>

namespace {
// Caps how many unread bytes a receiver socket holds from its peer.
constexpr qint64 receiverReadBufferBytes = 4096;
} // namespace

qint32 parseIdentifier(const QString &text)
{
    bool ok = false;
    // toShort accepts only decimal text in -32768..32767. For example, "-5" gives -5, while
    // "40000", "abc" and "" all give 0, so a bad value reads the same as identifier 0.
    const short value = text.toShort(&ok, 10);
    return ok ? qint32(value) : 0;
}

StreamSourceEngine::StreamSourceEngine(QObject *parent)
    : QObject(parent), server(this), executor(this)
{
    EngineLog::line("StreamSourceEngine::StreamSourceEngine()");
    controlSocket = nullptr;
    nextSource = nullptr;
    // Connected before the thread starts, so even an immediate finish reaches quit. quit emits
    // finished, which main connects to the application's quit.
    connect(&executor, &QThread::finished, this, &StreamSourceEngine::quit);
    executor.start(QThread::InheritPriority);
    EngineLog::line("finish StreamSourceEngine::StreamSourceEngine()");
}

StreamSourceEngine::~StreamSourceEngine()
{
    // The executor's thread may still be running when the engine goes without an "exit":
    // its end must not call back into an engine being destroyed.
    disconnect(&executor, nullptr, this, nullptr);
    // A source still waiting for its receiver has not been passed to the executor, so the engine
    // still owns it and deletes it here.
    delete nextSource;
    nextSource = nullptr;
}

void StreamSourceEngine::quit()
{
    emit finished();
}

void StreamSourceEngine::processMessage(QDomDocument message)
{
    EngineLog::line("StreamSourceEngine::processMessage()");
    const QDomElement root = message.documentElement();
    const QString type = root.tagName();
    if (type == QLatin1String("source-request")) {
        // Only the first child element is the request; any further children are ignored.
        processSourceRequest(root.firstChildElement());
    } else if (type == QLatin1String("begin-streaming")) {
        QMetaObject::invokeMethod(&executor, "startStreaming");
    } else if (type == QLatin1String("exit")) {
        QMetaObject::invokeMethod(&executor, "stopStreaming");
    } else if (type == QLatin1String("delete")) {
        // A missing or unparsable queryPlanId arrives at the executor as 0.
        const qint32 queryPlanId = parseIdentifier(root.attribute(QStringLiteral("queryPlanId")));
        qDebug() << "delete query id " << queryPlanId;
        QMetaObject::invokeMethod(&executor, "deleteAllSourceForAQueryPlan", Q_ARG(int, queryPlanId));
    } else if (type == QLatin1String("slow-down-an-operator")) {
        const qint32 queryPlanId = parseIdentifier(root.attribute(QStringLiteral("queryPlanId")));
        const qint32 receiverOperatorId =
            parseIdentifier(root.attribute(QStringLiteral("receiverOperatorId")));
        QMetaObject::invokeMethod(&executor, "slowDownASource", Q_ARG(int, queryPlanId),
                                  Q_ARG(int, receiverOperatorId));
    } else {
        EngineLog::line("unrecognized message type");
        // An unrecognized type returns here and skips the finish log line.
        return;
    }
    EngineLog::line("finish StreamSourceEngine::processMessage()");
}

void StreamSourceEngine::writeControlMessage(QIODevice *socket, QDomDocument document)
{
    const QByteArray frame = encodeControlFrame(document.toByteArray(1));
    // A null socket also covers a control connection that has closed, because controlSocket is a
    // QPointer. In that case nothing is written and a critical box is shown instead.
    if (!socket || !socket->isOpen()) {
        const QString reason = socket ? socket->errorString()
                                      : QStringLiteral("the control connection is closed");
        showCriticalBox(QStringLiteral("Connection Error"),
                        QStringLiteral("An error has occured: ") + reason);
        return;
    }
    socket->write(frame);
    // Blocks for up to socketWaitMs so that the reply leaves before the caller goes on; after a
    // timeout the bytes stay queued in the socket.
    socket->waitForBytesWritten(EngineSettings::socketWaitMs);
}

void StreamSourceEngine::acceptControlConnection(qintptr socketDescriptor)
{
    // The socket is parented to the server and deletes itself after a disconnect; controlSocket
    // only observes it.
    controlSocket = new StreamSourceSocket(socketDescriptor, this, &server);
}

void StreamSourceEngine::processSourceRequest(const QDomElement &request)
{
    EngineLog::line("StreamSourceEngine::processSourceRequest()");
    QDomDocument reply;
    bool ready = false;
    const QString kind = request.tagName();

    // A refusal still sends a fail reply, so every request gets exactly one answer.
    if (nextSource) {
        // Only one source can wait for its receiver connection: the pairing stays as it is.
        EngineLog::line("source request refused: a source still waits for its receiver connection");
    } else if (kind == QLatin1String("file")) {
        EngineLog::line("file request");
        auto data = std::make_unique<LineFileDataSource>(request.attribute(QStringLiteral("filename")));
        // A file with no bytes is refused like a missing one: it could never send a tuple.
        if (data->isLoaded()) {
            keepAsNextSource(new RealTimeGenerator(EngineSettings::replayIntervalMs,
                                                   EngineSettings::tuplesPerBlock, std::move(data)),
                             request);
            ready = true;
        }
    } else if (kind == QLatin1String("url")) {
        // The address goes to the web source as the parser delivered it. Constructing a web
        // source never fails: problems with its configuration file are only logged.
        keepAsNextSource(new DataWrapper(request.attribute(QStringLiteral("address"))), request);
        ready = true;
    } else {
        EngineLog::line(QStringLiteral("source request refused: unknown request element \"%1\"")
                            .arg(kind)
                            .toLocal8Bit());
    }

    // The reply document holds a single empty element, either ready or fail.
    reply.appendChild(reply.createElement(ready ? QStringLiteral("ready") : QStringLiteral("fail")));
    writeControlMessage(controlSocket, reply);
}

void StreamSourceEngine::keepAsNextSource(SourceOperator *source, const QDomElement &request)
{
    source->queryPlanId = parseIdentifier(request.attribute(QStringLiteral("queryPlanId")));
    source->receiverOperatorId = parseIdentifier(request.attribute(QStringLiteral("receiverOperatorId")));
    setNextSource(source);
}

void StreamSourceEngine::setNextSource(SourceOperator *source)
{
    // processSourceRequest tests nextSource before it builds a source, so this assertion holds on
    // that path; a direct caller must also keep nextSource empty.
    ENGINE_ASSERT(!nextSource && source, "src/stream_source_engine/StreamSourceEngine");
    nextSource = source;
}

void StreamSourceEngine::connectNextSourceSocket(qintptr socketDescriptor)
{
    EngineLog::line("StreamSourceEngine::connectNextSourceSocket()");
    auto *socket = new QTcpSocket(&server);
    // Write-only, because a receiver only ever gets tuples from its source.
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::WriteOnly);
    // Nothing is ever read from a receiver: whatever a peer sends there must not pile up.
    socket->setReadBufferSize(receiverReadBufferBytes);
    // A receiver connection lives as long as it is connected; its source only writes to it.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);

    // A receiver connection that arrives with no source waiting is dropped at once, and abort
    // discards anything pending.
    if (!nextSource) {
        EngineLog::line("receiver connection closed: no source waits for one");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A descriptor from the server is normally connected already. When it is not and the wait
    // fails, nextSource stays pending for the next receiver connection.
    if (socket->state() != QAbstractSocket::ConnectedState
        && !socket->waitForConnected(EngineSettings::socketWaitMs)) {
        EngineLog::line("receiver connection closed: it is not connected; the source still waits");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // From here on the executor holds the source. Clearing nextSource lets the next source request
    // through and keeps the destructor from deleting the source.
    nextSource->setSocket(socket);
    QMetaObject::invokeMethod(&executor, "addSource", Q_ARG(SourceOperator *, nextSource));
    nextSource = nullptr;
    EngineLog::line("finish StreamSourceEngine::connectNextSourceSocket()");
}
