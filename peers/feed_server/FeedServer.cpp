/*
 * Serves the two demo feeds over HTTP on the loopback interface, one request per connection.
 * acceptConnections wires each new socket to readRequest, which gathers bytes until the blank line
 * that ends the request head, checks the request line and passes method and target to respond;
 * answer then writes serialize's bytes, closes the connection and logs one line. Between requests
 * only the two round counters persist, and socket properties hold each connection's state until it
 * is answered.
 */
#include "FeedServer.h"

#include "DemoFeeds.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>


namespace {

// Every status not listed, 500 included, gets the generic phrase, so a response always has a
// reason text.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

// The body repeats status and phrase, e.g. 404 gives "404 Not Found\n"; the note only reaches the
// log line.
FeedServer::Response errorResponse(int status, const QString &note = QString())
{
    FeedServer::Response response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
    response.note = note;
    return response;
}

void logLine(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

FeedServer::FeedServer(const QString &archiver, QObject *parent)
    : QObject(parent)
    , archiver(archiver)
{
    connect(&server, &QTcpServer::newConnection, this, &FeedServer::acceptConnections);
}

bool FeedServer::listen(quint16 port, QString *error)
{
    if (server.listen(QHostAddress::LocalHost, port))
        return true;
    *error = server.errorString();
    return false;
}

FeedServer::Response FeedServer::respond(const QByteArray &method, const QByteArray &target)
{
    if (method != "GET")
        return errorResponse(405);
    // The query is cut off before comparing, so "/earthquakes.xml?x=1" serves the same feed as
    // "/earthquakes.xml".
    QByteArray path = target;
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);

    Response response;
    if (path == "/earthquakes.xml") {
        // Each feed has its own counter, raised before use, so the first earthquake request is
        // round 1 whatever traffic requests came before.
        const quint64 round = ++earthquakeRound;
        response.contentType = "application/xml";
        response.body = DemoFeeds::earthquakeXml(round);
        response.note = QStringLiteral("round %1").arg(round);
    } else if (path == "/traffic.xml.gz") {
        const quint64 round = ++trafficRound;
        QString error;
        // The round is already spent when the archiver fails, so the next good traffic answer
        // skips that number.
        if (!DemoFeeds::gzipWithArchiver(DemoFeeds::trafficXml(round), QStringLiteral("traffic.xml"), archiver,
                                         &response.body, &error))
            return errorResponse(500, error);
        response.contentType = "application/gzip";
        response.note = QStringLiteral("round %1").arg(round);
    } else {
        return errorResponse(404);
    }
    return response;
}

QByteArray FeedServer::serialize(const Response &response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nContent-Type: " + response.contentType
        + "\r\nContent-Length: " + QByteArray::number(response.body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    bytes += response.body;
    return bytes;
}

void FeedServer::acceptConnections()
{
    // Takes every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A client that connects and never asks (or a probe that only checks the port)
        // must not hold a connection forever.
        QTimer::singleShot(idleTimeoutMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
    }
}

void FeedServer::readRequest(QTcpSocket *socket)
{
    // After the answer, further bytes are read and dropped so they do not pile up in the socket's
    // buffer.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The head gathered so far waits in the socket's "head" property between readyRead calls, as a
    // request may arrive in pieces.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const int headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Only a head still missing its blank line is measured, which caps what one connection can
        // make the server hold at about 8192 bytes plus one read.
        if (head.size() > maxRequestHeadBytes) {
            answer(socket, errorResponse(431), head.left(head.indexOf("\r\n")));
            return;
        }
        socket->setProperty("head", head);
        return;
    }
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    // Split on single spaces: "GET /traffic.xml.gz HTTP/1.1" gives three parts, while a doubled
    // space adds an empty part and earns a 400.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/")) {
        answer(socket, errorResponse(400), requestLine);
        return;
    }
    answer(socket, respond(parts.at(0), parts.at(1)), requestLine);
}

void FeedServer::answer(QTcpSocket *socket, const Response &response, const QByteArray &requestLine)
{
    // Marking the socket first makes readRequest drop anything arriving while the answer is still
    // being sent.
    socket->setProperty("answered", true);
    socket->setProperty("head", QVariant());
    socket->write(serialize(response));
    socket->disconnectFromHost(); // sends what is buffered, then closes
    // The logged line is capped at 200 bytes and cut at the first CR, which matters for 431, where
    // the line passed in can be the whole unfinished head.
    QByteArray shownLine = requestLine.left(200);
    const int lineEnd = shownLine.indexOf('\r');
    if (lineEnd >= 0)
        shownLine.truncate(lineEnd);
    QString line = QStringLiteral("%1 -> %2, %3 bytes")
                       .arg(QString::fromLatin1(shownLine))
                       .arg(response.status)
                       .arg(response.body.size());
    if (!response.note.isEmpty())
        line += QStringLiteral(" (%1)").arg(response.note);
    logLine(line);
}
