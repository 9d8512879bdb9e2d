/*
 * Constructs the base socket, passing the parent straight to QTcpSocket.
 */
#include "KestruneSocket.h"

KestruneSocket::KestruneSocket(QObject *parent) : QTcpSocket(parent)
{
}
