#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The demo's feed server: plain HTTP on the loopback interface only, answering
//   GET /earthquakes.xml   an uncompressed earthquake feed
//   GET /traffic.xml.gz    a gzip-compressed traffic feed (holding traffic.xml)
// with new values at every request. One request per connection; the answer always closes it.
class FeedServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRequestHeadBytes = 8192;
    static constexpr int idleTimeoutMs = 10000;

    struct Response
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QString note; // for the log line
    };

    explicit FeedServer(const QString &archiver, QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free port (see port()).
    bool listen(quint16 port, QString *error);
    quint16 port() const { return server.serverPort(); }

    // The answer to one request, without any socket: method and path as they stood in
    // the request line (a query part is ignored).
    Response respond(const QByteArray &method, const QByteArray &target);

    // The whole response as it goes on the wire.
    static QByteArray serialize(const Response &response);

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response, const QByteArray &requestLine);

    QTcpServer server;
    QString archiver;
    quint64 earthquakeRound = 0;
    quint64 trafficRound = 0;
};
