// Bytes of a control connection: the frame reader, the XML parser and the engine's dispatch of
// every message, with the engine's real executor (no receiver connection ever arrives).
//
// Input: byte 0 sets the size of the pieces in which the rest reaches the reader (1 to 256),
// the rest is what the query engine sends.

#include "FuzzSupport.h"

#include "common/CriticalBox.h"
#include "common/EngineLog.h"
#include "socket/ControlFrameReader.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The engine replays whatever file a request names; here only the files of the work folder.
bool namesFileOutsideWorkDir(const QDomDocument &message)
{
    const QDomElement request = message.documentElement().firstChildElement();
    if (request.tagName() != QLatin1String("file"))
        return false;
    const QString name = request.attribute(QStringLiteral("filename"));
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("KESTRUNE_PORT", "0");
    qputenv("KESTRUNE_LISTEN_ADDRESS", "127.0.0.1");
    FuzzSupport::setUp();
    EngineLog::setCaptureForTesting([](const QByteArray &) {});
    setCriticalBoxObserverForTesting([](const QString &, const QString &) {});
    QDir().mkpath(QStringLiteral("data/schemas"));
    writeFile(QStringLiteral("stream.txt"), "a,1\nb,2\r\n\nlast");
    writeFile(QStringLiteral("empty.txt"), "");
    writeFile(QStringLiteral("data/source.config"),
              "quakes url=http://127.0.0.1:9/quakes.xml schema=quakes.txt\n");
    writeFile(QStringLiteral("data/schemas/quakes.txt"),
              "query;=doc($myDoc)//a/string()\nnormalization;=0 10\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int pieceSize = int(data[0]) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);

    StreamSourceEngine engine;
    ControlFrameReader reader;
    for (int at = 0; at < length; at += pieceSize) {
        reader.append(QByteArray(bytes + at, qMin(pieceSize, length - at)));
        for (;;) {
            const ControlFrameReader::Result frame = reader.takeFrame();
            if (frame.status == ControlFrameReader::Status::Incomplete)
                break;
            FUZZ_CHECK(frame.status == ControlFrameReader::Status::Bad
                       || frame.xmlText.size() <= ControlFrameReader::maxXmlLength);
            if (frame.status == ControlFrameReader::Status::Bad)
                continue;
            QDomDocument message;
            if (!message.setContent(frame.xmlText, false))
                continue;
            if (namesFileOutsideWorkDir(message))
                continue;
            engine.processMessage(message);
        }
        FUZZ_CHECK(reader.bufferedBytes() >= 0 && reader.bufferedBytes() <= 65537);
    }
    // Queued turns of the executor run too.
    QCoreApplication::processEvents();
    return 0;
}
