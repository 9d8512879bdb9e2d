#include "StreamSourceSocket.h"

#include "common/EngineLog.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <QDomDocument>
#include <QPointer>

StreamSourceSocket::StreamSourceSocket(qintptr socketDescriptor, StreamSourceEngine *engine,
                                       QObject *parent)
    : KestruneSocket(parent), engine(engine)
{
    connect(this, &QIODevice::readyRead, this, &StreamSourceSocket::readQueryEngine);
    connect(this, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
}

void StreamSourceSocket::readQueryEngine()
{
    EngineLog::line("StreamSourceSocket::readQueryEngine()");
    reader.append(readAll());
    // A message can run a nested event loop (a web source's step, a reply being written), in
    // which new bytes arrive and call this slot again: the outer call takes those frames too.
    if (reading)
        return;
    reading = true;
    const QPointer<StreamSourceSocket> self(this);
    for (;;) {
        const ControlFrameReader::Result frame = reader.takeFrame();
        if (frame.status == ControlFrameReader::Status::Incomplete)
            break;
        if (frame.status == ControlFrameReader::Status::Bad) {
            EngineLog::line("control frame skipped: " + frame.problem.toLocal8Bit());
            continue;
        }
        QDomDocument message;
        QString error;
        int line = 0;
        int column = 0;
        if (!message.setContent(frame.xmlText, false, &error, &line, &column)) {
            EngineLog::line(QStringLiteral("control frame skipped: not well-formed XML (line %1, column %2: %3)")
                                .arg(line)
                                .arg(column)
                                .arg(error)
                                .toLocal8Bit());
            continue;
        }
        engine->processMessage(message);
        // The connection may have closed and been deleted inside the message.
        if (!self)
            return;
        EngineLog::line("finish StreamSourceSocket::readQueryEngine()");
    }
    reading = false;
}
