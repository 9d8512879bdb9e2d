#pragma once

#include "operator/QueryOperator.h"

#include <QPointer>
#include <QTcpSocket>

// An operator with a connection to the operator that receives its tuples. The socket belongs
// to the side that accepted the connection: the operator writes to it and closes it, but
// never deletes it. The pointer is guarded, so a socket destroyed elsewhere reads as null.
class SocketOperator : public QueryOperator
{
public:
    // Closes the connection if one is set.
    ~SocketOperator() override;

    virtual void setSocket(QTcpSocket *newSocket);
    // Closes the connection to the receiver; the socket object stays alive.
    virtual void closeSocket();

    QTcpSocket *receiverSocket() const { return socket; }

protected:
    QPointer<QTcpSocket> socket;
};
