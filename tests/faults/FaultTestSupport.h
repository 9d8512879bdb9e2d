#pragma once

// An engine in the test process, driven over loopback like a query engine would, with a process
// clock the test moves by hand so that file sources become due at once.

#include "common/CriticalBox.h"
#include "common/EngineLog.h"
#include "common/ProcessClock.h"
#include "socket/ControlFrameReader.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <vector>

// Counts the tuple messages that arrive on one receiver connection.
class CountingReceiver
{
public:
    explicit CountingReceiver(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket, &QIODevice::readyRead, [this] { take(); });
    }
    bool waitForConnected() { return socket.waitForConnected(5000); }
    int messages() const { return messageCount; }
    int tuples() const { return tupleCount; }
    bool malformed() const { return bad; }
    QTcpSocket socket;

private:
    void take()
    {
        buffer += socket.readAll();
        while (buffer.size() >= 16) {
            const qint32 length = qFromBigEndian<qint32>(buffer.constData());
            if (length < 12) {
                bad = true;
                buffer.clear();
                return;
            }
            if (buffer.size() < 4 + length)
                return;
            tupleCount += qFromBigEndian<qint32>(buffer.constData() + 12);
            ++messageCount;
            buffer.remove(0, 4 + length);
        }
    }
    QByteArray buffer;
    int messageCount = 0;
    int tupleCount = 0;
    bool bad = false;
};

// Everything the engine writes, standard output and Qt's debug output together, in order.
class EngineOutput
{
public:
    EngineOutput()
    {
        current = this;
        EngineLog::setCaptureForTesting([](const QByteArray &text) { current->text += QString::fromLocal8Bit(text); });
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtFatalMsg)
                abort();
            current->text += message + QLatin1Char('\n');
        });
    }
    ~EngineOutput()
    {
        EngineLog::setCaptureForTesting({});
        qInstallMessageHandler(previousHandler);
        current = nullptr;
    }
    bool contains(const QString &part) const { return text.contains(part); }
    QString text;

private:
    static inline EngineOutput *current = nullptr;
    QtMessageHandler previousHandler = nullptr;
};

struct ManualProcessClock
{
    static inline qint32 value = 1000;
    ManualProcessClock() { ProcessClock::setSourceForTesting([] { return value; }); }
    ~ManualProcessClock() { ProcessClock::setSourceForTesting(nullptr); }
    static void advance(qint32 milliseconds) { value += milliseconds; }
};

// One engine with its control connection.
class EngineSession
{
public:
    EngineSession()
    {
        qputenv("KESTRUNE_PORT", "0");
        qputenv("KESTRUNE_LISTEN_ADDRESS", "127.0.0.1");
        setCriticalBoxObserverForTesting([this](const QString &title, const QString &text) {
            boxes.append(title + QStringLiteral(": ") + text);
        });
        engine = std::make_unique<StreamSourceEngine>();
        control.connectToHost(QHostAddress::LocalHost, engine->serverPort());
    }
    ~EngineSession()
    {
        receivers.clear();
        control.abort();
        engine.reset();
        setCriticalBoxObserverForTesting({});
    }
    bool controlReady()
    {
        if (!control.waitForConnected(5000))
            return false;
        for (int waited = 0; !engine->controlConnection() && waited < 5000; waited += 5)
            QTest::qWait(5);
        return engine->controlConnection() != nullptr;
    }
    void send(const QByteArray &xml)
    {
        control.write(encodeControlFrame(xml));
        control.flush();
    }
    // Sends a source request and waits for its reply: "ready" or "fail".
    QByteArray request(const QByteArray &requestElement)
    {
        send("<source-request>" + requestElement + "</source-request>");
        QByteArray reply;
        for (int waited = 0; reply.size() < 14 && waited < 10000; waited += 5) {
            QTest::qWait(5);
            reply += control.readAll();
        }
        return reply.mid(6).trimmed();
    }
    // A receiver connection, adopted by the pending source.
    CountingReceiver *connectReceiver()
    {
        const int before = engine->sourceExecutor().scheduledSources().size();
        receivers.push_back(std::make_unique<CountingReceiver>(engine->serverPort()));
        CountingReceiver *receiver = receivers.back().get();
        if (!receiver->waitForConnected())
            return nullptr;
        for (int waited = 0; engine->sourceExecutor().scheduledSources().size() == before && waited < 5000; waited += 5)
            QTest::qWait(5);
        return engine->sourceExecutor().scheduledSources().size() > before ? receiver : nullptr;
    }
    // Moves the process clock on and wakes the executor, which otherwise sleeps until the
    // time it computed from the clock's earlier value.
    void advanceClock(qint32 milliseconds)
    {
        ManualProcessClock::advance(milliseconds);
        QMetaObject::invokeMethod(&engine->sourceExecutor(), "runNextSource", Qt::QueuedConnection);
    }
    // A file source for plan 'queryPlanId' over 'fileName', with its receiver.
    CountingReceiver *fileSource(int queryPlanId, const QString &fileName = QStringLiteral("stream.txt"))
    {
        const QByteArray reply = request(QStringLiteral("<file filename='%1' queryPlanId='%2' receiverOperatorId='1'/>")
                                             .arg(fileName)
                                             .arg(queryPlanId)
                                             .toUtf8());
        return reply == "<ready/>" ? connectReceiver() : nullptr;
    }

    std::unique_ptr<StreamSourceEngine> engine;
    QTcpSocket control;
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    QStringList boxes;
};
