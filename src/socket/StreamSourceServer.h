#pragma once

#include <QTcpServer>

class StreamSourceEngine;

// Listens for the query engine. The first connection accepted in the life of the process is
// the control connection; every later one is a receiver connection for the pending source.
class StreamSourceServer : public QTcpServer
{
    Q_OBJECT
public:
    // Starts listening at once; when that fails, shows the error and ends the process with
    // status 1.
    explicit StreamSourceServer(StreamSourceEngine *engine);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool controlConnected = false;
    StreamSourceEngine *engine;
};
