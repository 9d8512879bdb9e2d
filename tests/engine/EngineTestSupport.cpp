/*
 * Implements the engine tests' helpers: a loopback socket pair for watching what a source sends, a
 * decoder that splits received bytes into length-prefixed tuple messages, a recorder that captures
 * standard output and debug messages, and a hand-set clock for the process clock. The recorder and
 * the clock keep their state in process-wide statics, so two live instances of either share it.
 */
#include "EngineTestSupport.h"

#include "common/EngineLog.h"
#include "common/ProcessClock.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

bool LoopbackPair::open()
{
    // Port 0 lets the system pick a free port; serverPort() then tells the client where to
    // connect.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return false;
    receiving = std::make_unique<QTcpSocket>();
    receiving->connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!receiving->waitForConnected(5000) || !server.waitForNewConnection(5000))
        return false;
    sending = server.nextPendingConnection();
    return sending != nullptr;
}

QByteArray LoopbackPair::drain(int waitMs)
{
    QByteArray bytes;
    // Keeps reading until no data arrives for waitMs; the last readAll takes any bytes already
    // buffered when the wait times out.
    while (receiving->waitForReadyRead(waitMs))
        bytes += receiving->readAll();
    bytes += receiving->readAll();
    return bytes;
}

bool takeTupleMessages(QByteArray &bytes, QVector<DecodedMessage> &messages)
{
    while (bytes.size() >= 4) {
        const qint32 length = qFromBigEndian<qint32>(bytes.constData());
        // A body holds at least an 8-byte send time and a 4-byte tuple count, so a length below 12
        // is malformed.
        if (length < 12)
            return false;
        // A partial message stays in bytes for the next call; only whole messages are removed.
        if (bytes.size() - 4 < length)
            return true;
        QByteArray body = bytes.mid(4, length);
        bytes.remove(0, 4 + length);
        QDataStream in(body);
        DecodedMessage message;
        message.messageLength = length;
        in >> message.sendTime >> message.tupleCount;
        for (qint32 i = 0; i < message.tupleCount; ++i) {
            DecodedTuple tuple;
            in >> tuple.timestamp >> tuple.data;
            tuple.isNull = tuple.data.isNull();
            if (in.status() != QDataStream::Ok)
                return false;
            message.tuples.append(tuple);
        }
        // Bytes left after the declared tuples mean the tuple count and the body disagree.
        if (!in.atEnd())
            return false;
        messages.append(message);
    }
    return true;
}

namespace {
QStringList *recordedDebug = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only debug messages are kept; warnings and the rest still go to the handler that was
    // installed before.
    if (recordedDebug && type == QtDebugMsg)
        recordedDebug->append(text);
    else if (previousHandler)
        previousHandler(type, context, text);
}
} // namespace

OutputRecorder::OutputRecorder()
{
    recordedDebug = new QStringList;
    previousHandler = qInstallMessageHandler(recordMessage);
    EngineLog::setCaptureForTesting([this](const QByteArray &text) { stdoutText += text; });
}

OutputRecorder::~OutputRecorder()
{
    EngineLog::setCaptureForTesting({});
    qInstallMessageHandler(previousHandler);
    delete recordedDebug;
    recordedDebug = nullptr;
}

QStringList OutputRecorder::stdoutLines() const
{
    QStringList lines = QString::fromLocal8Bit(stdoutText).split(QLatin1Char('\n'));
    // Output ending with a line feed would otherwise yield an empty last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList OutputRecorder::debugLines() const
{
    return *recordedDebug;
}

void OutputRecorder::clear()
{
    stdoutText.clear();
    recordedDebug->clear();
}

qint32 ManualClock::value = 0;

ManualClock::ManualClock(qint32 start)
{
    value = start;
    ProcessClock::setSourceForTesting(&ManualClock::read);
}

ManualClock::~ManualClock()
{
    ProcessClock::setSourceForTesting(nullptr);
}

QByteArray fromHex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}
