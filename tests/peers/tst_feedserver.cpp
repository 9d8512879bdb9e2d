/*
 * Tests the demo feeds and the HTTP server that serves them. DemoFeeds builds the earthquake and
 * traffic XML documents, and their values are checked against fixed ranges. FeedServer serves
 * those documents on a local port. Each request goes over a fresh connection through the request
 * helper, which waits for the server to close the connection and splits the raw reply into status,
 * headers and body. The server is given the archiver program it runs for the gzipped traffic feed.
 * The tests check the error statuses and that a failing archiver spoils only the gzipped path.
 */
#include "DemoFeeds.h"
#include "FeedServer.h"

#include <QDomDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Parsed reply. status stays 0 when no blank line ends the head, and no expected status matches 0.
struct HttpAnswer
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// Copies the matching elements out of the node list in document order.
QList<QDomElement> elements(const QDomDocument &document, const QString &tag)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = document.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        list.append(nodes.at(i).toElement());
    return list;
}

// True only when the whole text parses as a number within the inclusive bounds. Empty or
// non-numeric text fails.
bool inRange(const QString &text, double low, double high)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

class TestFeedServer : public QObject
{
    Q_OBJECT

private slots:
    void earthquakeFeedHasFourNumbersPerEvent();
    void trafficFeedHasThreeNumbersPerSensor();
    void servesBothFeedsWithNewValuesEachTime();
    void answersOtherRequests_data();
    void answersOtherRequests();
    void failingArchiverGivesServerError();

private:
    HttpAnswer request(FeedServer &server, const QByteArray &bytes);
};

// Sends the raw bytes and treats the server closing the connection as the end of the reply. A
// reply therefore only comes back if the server closes after answering; the helper waits up to 30
// seconds for that.
HttpAnswer TestFeedServer::request(FeedServer &server, const QByteArray &bytes)
{
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, server.port());
    client.write(bytes);
    // On failure the QTRY macro returns from its enclosing function, which must return void, hence
    // the immediately called lambda. On a timeout the failure is recorded and parsing goes on with
    // whatever arrived.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 30000); }();
    // Bytes that arrived together with the close may not have passed through readyRead yet.
    received += client.readAll();

    HttpAnswer answer;
    const int headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return answer;
    answer.headers = received.left(headEnd);
    answer.body = received.mid(headEnd + 4);
    // Takes the second space-separated word of the head, e.g. 200 from "HTTP/1.1 200 OK". A
    // missing word gives an empty array, which toInt turns into 0.
    answer.status = answer.headers.split(' ').value(1).toInt();
    return answer;
}

void TestFeedServer::earthquakeFeedHasFourNumbersPerEvent()
{
    QDomDocument document;
    QVERIFY(document.setContent(DemoFeeds::earthquakeXml(7)));
    const QList<QDomElement> events = elements(document, QStringLiteral("event"));
    QCOMPARE(events.size(), DemoFeeds::earthquakeCount);
    for (const QDomElement &event : events) {
        QVERIFY(inRange(event.firstChildElement(QStringLiteral("magnitude")).text(), 1, 8));
        QVERIFY(inRange(event.firstChildElement(QStringLiteral("depth")).text(), 0, 700));
        QVERIFY(inRange(event.firstChildElement(QStringLiteral("latitude")).text(), -90, 90));
        QVERIFY(inRange(event.firstChildElement(QStringLiteral("longitude")).text(), -180, 180));
    }
}

void TestFeedServer::trafficFeedHasThreeNumbersPerSensor()
{
    QDomDocument document;
    QVERIFY(document.setContent(DemoFeeds::trafficXml(7)));
    const QList<QDomElement> sensors = elements(document, QStringLiteral("sensor"));
    QCOMPARE(sensors.size(), DemoFeeds::trafficSensorCount);
    for (const QDomElement &sensor : sensors) {
        QVERIFY(inRange(sensor.attribute(QStringLiteral("speed")), 0, 130));
        QVERIFY(inRange(sensor.attribute(QStringLiteral("flow")), 0, 3000));
        QVERIFY(inRange(sensor.attribute(QStringLiteral("occupancy")), 0, 100));
    }
}

void TestFeedServer::servesBothFeedsWithNewValuesEachTime()
{
    // The constructor argument is the archiver program run for the gzipped feed, so 7z must be on
    // the path for this test.
    FeedServer server(QStringLiteral("7z"));
    QString error;
    // Port 0 lets the system pick a free port, which is read back through port().
    QVERIFY2(server.listen(0, &error), qPrintable(error));

    const HttpAnswer first = request(server, "GET /earthquakes.xml HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(first.status, 200);
    // Content-Length must match the body actually received.
    QVERIFY(first.headers.contains("Content-Length: " + QByteArray::number(first.body.size())));
    QVERIFY(first.body.contains("<earthquakes"));
    // A query string and HTTP/1.0 are still served. round 2 shows that the earthquake feed counts
    // its requests, and comparing from the first event onward shows that the values change between
    // rounds.
    const HttpAnswer second = request(server, "GET /earthquakes.xml?since=1 HTTP/1.0\r\n\r\n");
    QCOMPARE(second.status, 200);
    QVERIFY(second.body.contains("round=\"2\""));
    QVERIFY(first.body.mid(first.body.indexOf("<event")) != second.body.mid(second.body.indexOf("<event")));

    const HttpAnswer packed = request(server, "GET /traffic.xml.gz HTTP/1.1\r\n\r\n");
    QCOMPARE(packed.status, 200);
    QVERIFY(packed.body.startsWith("\x1f\x8b")); // gzip magic

    // The archive unpacks, as the source engine unpacks it, to traffic.xml.
    QTemporaryDir dir;
    QFile archive(dir.filePath(QStringLiteral("traffic.xml.gz")));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write(packed.body);
    archive.close();
    QProcess unpack;
    unpack.setWorkingDirectory(dir.path());
    // Runs the same archiver the server was given. "e" extracts, "-aoa" overwrites without asking,
    // and "-o./" writes into the working directory.
    unpack.start(QStringLiteral("7z"), {QStringLiteral("e"), QStringLiteral("./traffic.xml.gz"), QStringLiteral("-aoa"), QStringLiteral("-o./")});
    QVERIFY(unpack.waitForFinished(30000));
    QCOMPARE(unpack.exitCode(), 0);
    QFile unpacked(dir.filePath(QStringLiteral("traffic.xml")));
    QVERIFY(unpacked.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(unpacked.readAll()));
    // This is round 1 even after two earthquake requests, so the traffic feed keeps its own count.
    QCOMPARE(document.documentElement().attribute(QStringLiteral("round")), QStringLiteral("1"));
    QCOMPARE(elements(document, QStringLiteral("sensor")).size(), DemoFeeds::trafficSensorCount);
}

void TestFeedServer::answersOtherRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // Only the gzipped traffic path is served; plain /traffic.xml is unknown.
    QTest::newRow("unknown path") << QByteArray("GET /traffic.xml HTTP/1.1\r\n\r\n") << 404;
    QTest::newRow("other method") << QByteArray("POST /earthquakes.xml HTTP/1.1\r\n\r\n") << 405;
    QTest::newRow("not a request line") << QByteArray("hello\r\n\r\n") << 400;
    // The head never ends with a blank line and runs past maxRequestHeadBytes, so the server must
    // answer from the size alone.
    QTest::newRow("endless head") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(FeedServer::maxRequestHeadBytes + 10, 'a') << 431;
}

void TestFeedServer::answersOtherRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    FeedServer server(QStringLiteral("7z"));
    QString error;
    QVERIFY(server.listen(0, &error));
    QCOMPARE(this->request(server, request).status, status);
}

void TestFeedServer::failingArchiverGivesServerError()
{
    QTemporaryDir dir;
    // The archiver path lies inside an empty temporary directory, so starting it fails.
    FeedServer server(dir.filePath(QStringLiteral("no-such-archiver")));
    QString error;
    QVERIFY(server.listen(0, &error));
    QCOMPARE(request(server, "GET /traffic.xml.gz HTTP/1.1\r\n\r\n").status, 500);
    // The plain feed needs no archiver and is still served after the failure.
    QCOMPARE(request(server, "GET /earthquakes.xml HTTP/1.1\r\n\r\n").status, 200);
}

QTEST_GUILESS_MAIN(TestFeedServer)
#include "tst_feedserver.moc"
