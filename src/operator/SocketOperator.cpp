/*
 * Holds the guarded receiver socket and closes it on request or at destruction, but never deletes
 * it.
 */
#include "SocketOperator.h"

#include "common/EngineLog.h"

SocketOperator::~SocketOperator()
{
    if (socket)
        socket->close();
}

void SocketOperator::setSocket(QTcpSocket *newSocket)
{
    EngineLog::line("SocketOperator::setSocket()");
    // A socket set earlier is not closed here.
    socket = newSocket;
    EngineLog::line("finished SocketOperator::setSocket()");
}

void SocketOperator::closeSocket()
{
    if (socket)
        socket->close();
}
