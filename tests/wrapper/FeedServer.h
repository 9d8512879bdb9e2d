#pragma once

// A tiny HTTP/1.1 server for the web source tests: answers GET requests on a free loopback
// port from a table of canned responses, and can stall or answer late on demand.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class FeedServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;   // complete header lines, each ending in "\r\n"
        bool stall = false;        // accept the request and never answer
        int stallAfterBytes = -1;  // send the headers and this much of the body, then stall
        int delayMs = 0;           // answer after this long
    };

    FeedServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        serverPort = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { acceptAll(); });
    }

    quint16 port() const { return serverPort; }
    QString url(const QString &target) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort).arg(target);
    }
    // Every request target received so far ("/feed.xml?x=1"), in order.
    const QStringList &requests() const { return targets; }

    void setResponse(const QString &target, const Response &response) { responses.insert(target, response); }
    void setBody(const QString &target, const QByteArray &body, int status = 200)
    {
        Response response;
        response.status = status;
        response.body = body;
        responses.insert(target, response);
    }
    // Stops listening: the port now refuses connections.
    void stop() { server.close(); }
    // Listens again on the same port.
    bool restart() { return server.listen(QHostAddress::LocalHost, serverPort); }

private:
    void acceptAll()
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readRequest(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending.remove(socket);
        const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
        targets.append(target);
        Response response;
        if (responses.contains(target)) {
            response = responses.value(target);
        } else {
            response.status = 404;
            response.body = "<html>not found</html>";
        }
        if (response.stall)
            return;
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, [socket, response] { answer(socket, response); });
        else
            answer(socket, response);
    }

    static void answer(QTcpSocket *socket, const Response &response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n"
                          "Content-Type: application/octet-stream\r\n"
                          "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n"
                          "Connection: close\r\n" + response.extraHeaders + "\r\n";
        if (response.stallAfterBytes >= 0) {
            socket->write(head + response.body.left(response.stallAfterBytes));
            return;
        }
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    quint16 serverPort = 0;
    QHash<QString, Response> responses;
    QHash<QTcpSocket *, QByteArray> pending;
    QStringList targets;
};
