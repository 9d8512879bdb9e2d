#pragma once

#include <QTcpSocket>

// Base of the engine's own socket classes.
class KestruneSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit KestruneSocket(QObject *parent = nullptr);
};
