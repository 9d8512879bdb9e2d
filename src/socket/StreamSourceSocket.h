#pragma once

#include "socket/ControlFrameReader.h"
#include "socket/KestruneSocket.h"

class StreamSourceEngine;

// The control connection from the query engine: reads control frames and hands each document
// to the engine. Deletes itself once the peer has disconnected.
class StreamSourceSocket : public KestruneSocket
{
    Q_OBJECT
public:
    StreamSourceSocket(qintptr socketDescriptor, StreamSourceEngine *engine, QObject *parent);

    quint16 blockSize() const { return reader.blockSize(); }

protected slots:
    void readQueryEngine();

private:
    StreamSourceEngine *engine;
    ControlFrameReader reader;
    bool reading = false;
};
