/*
 * Binds the engine's listening port when constructed and hands each accepted descriptor to the
 * engine: the first one becomes the control connection, and every later one goes to the pending
 * source.
 */
#include "StreamSourceServer.h"

#include "common/CriticalBox.h"
#include "common/EngineSettings.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <cstdlib>

StreamSourceServer::StreamSourceServer(StreamSourceEngine *engine)
    : QTcpServer(engine), engine(engine)
{
    const quint16 port = EngineSettings::port();
    if (listen(EngineSettings::listenAddress(), port))
        return;
    showCriticalBox(QStringLiteral("Error Listen to Port %1").arg(port),
                    errorString()
                        + QStringLiteral("\r\nLikely, another instance of Stream Source Engine is already running."));
    // Nothing of the engine exists yet: end here, reporting the failed start.
    std::exit(1);
}

void StreamSourceServer::incomingConnection(qintptr socketDescriptor)
{
    // The flag is set after the first hand-off and never cleared, so no later connection becomes a
    // control connection, even after the first one has closed.
    if (!controlConnected) {
        engine->acceptControlConnection(socketDescriptor);
        controlConnected = true;
    } else {
        engine->connectNextSourceSocket(socketDescriptor);
    }
}
