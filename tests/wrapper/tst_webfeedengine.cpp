/*
 * Runs the built source engine end to end. A local FeedServer serves a quake XML feed, and a
 * temporary folder holds the config and schema that map its address to an XQuery and normalisation
 * settings. The test picks a free port, starts the engine with that folder as its working
 * directory, and opens the control connection. It sends a url request, waits for the ready reply,
 * opens the receiver connection, starts streaming, and decodes tuple messages until two tuples
 * arrive. It checks that the feed was requested once and stored under data/, then sends exit and
 * waits for the engine to end.
 */
#include "FeedServer.h"
#include "socket/ControlFrameReader.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// The built engine serving a web feed: a "url" request over the control connection, the
// receiver connection, and tuples decoded from the tuple stream.
class tst_WebFeedEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void urlRequestStreamsNormalisedTuples();
};

void tst_WebFeedEngine::initTestCase()
{
    // Fails at once when the engine binary named by KESTRUNE_SOURCE_ENGINE is absent, instead of
    // timing out later.
    QVERIFY(QFile::exists(KESTRUNE_SOURCE_ENGINE));
}

void tst_WebFeedEngine::urlRequestStreamsNormalisedTuples()
{
    FeedServer feedServer;
    feedServer.setBody("/quakes.xml", "<quakes>"
                                      "<q><mag>5</mag><lon>0</lon><lat>45</lat></q>"
                                      "<q><mag>12</mag><lon>-200</lon><lat>x</lat></q>"
                                      "<q><mag>0</mag><lon>180</lon><lat>-90</lat></q>"
                                      "</quakes>");
    const QString address = feedServer.url("/quakes.xml");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("data/schemas"));
    writeFile(dir.filePath("data/source.config"), "quakes url=" + address.toUtf8() + " schema=quakes.txt\n");
    writeFile(dir.filePath("data/schemas/quakes.txt"),
              "query;=for $q in doc($myDoc)//q return concat($q/mag, ' ', $q/lon, ' ', $q/lat, '&#10;')\n"
              "normalization;=0,-180,-90 10,180,90\n");

    quint16 port;
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, so
        // the engine can bind that port.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRUNE_PORT", QString::number(port));
    environment.insert("KESTRUNE_LISTEN_ADDRESS", "127.0.0.1");
    // Removed so a proxy set in the caller's environment does not reach the engine.
    environment.remove("http_proxy");
    environment.remove("HTTP_PROXY");
    engine.setProcessEnvironment(environment);
    engine.setWorkingDirectory(dir.path());
    // Merged channels let the log lines awaited below be read from one stream, whichever channel
    // prints them.
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(KESTRUNE_SOURCE_ENGINE, QStringList());
    QVERIFY(engine.waitForStarted(10000));

    // The first connection the engine accepts is its control connection: connect only once
    // it is listening, and retry only connections that were refused.
    QByteArray output;
    // readAll returns only new bytes, so each retry appends to output before searching it.
    QTRY_VERIFY_WITH_TIMEOUT((output += engine.readAll()).contains("finish StreamSourceEngine::StreamSourceEngine()"), 10000);
    QTcpSocket control;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        control.connectToHost(QHostAddress::LocalHost, port);
        if (control.waitForConnected(5000))
            return true;
        control.abort();
        return false;
    }(), 10000);

    control.write(encodeControlFrame("<source-request><url address='" + address.toUtf8()
                        + "' queryPlanId='3' receiverOperatorId='12'/></source-request>"));
    QByteArray reply;
    QTRY_VERIFY_WITH_TIMEOUT((reply += control.readAll()).size() >= 15, 10000);
    QCOMPARE(reply, encodeControlFrame("<ready/>\n"));

    QTcpSocket receiver;
    receiver.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(receiver.waitForConnected(5000));
    // Waits for the engine to register the receiver before streaming is requested.
    QTRY_VERIFY_WITH_TIMEOUT((output += engine.readAll()).contains("added a source"), 10000);
    control.write(encodeControlFrame("<begin-streaming/>"));

    // Two one-tuple messages: the record with "x" is dropped.
    QByteArray stream;
    QList<QByteArray> tuples;
    QList<qint64> timestamps;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        stream += receiver.readAll();
        QDataStream in(stream);
        tuples.clear();
        timestamps.clear();
        // Each message is a qint32 length, then a qint64 send time and a qint32 count, then count
        // pairs of qint64 timestamp and length-prefixed QByteArray tuple. The whole buffer is
        // parsed again on each retry, with the lists cleared first, and parsing stops at an
        // incomplete message.
        while (stream.size() - in.device()->pos() >= 4) {
            qint32 length;
            in >> length;
            if (stream.size() - in.device()->pos() < length)
                break;
            qint64 sendTime;
            qint32 count;
            in >> sendTime >> count;
            for (int i = 0; i < count; ++i) {
                qint64 timestamp;
                QByteArray tuple;
                in >> timestamp >> tuple;
                timestamps.append(timestamp);
                tuples.append(tuple);
            }
        }
        return tuples.size() >= 2;
    }(), 20000);
    QCOMPARE(tuples, (QList<QByteArray>{"0.500 0.500 0.750", "0.000 1.000 0.000"}));
    // Timestamps must be non-negative and must not decrease from one tuple to the next.
    QVERIFY(timestamps.at(0) >= 0 && timestamps.at(1) >= timestamps.at(0));
    QCOMPARE(feedServer.requests(), QStringList{"/quakes.xml"});
    QVERIFY(QFile::exists(dir.filePath("data/quakes.xml")));

    control.write(encodeControlFrame("<exit/>"));
    // Flushed so the exit frame is sent before the test blocks waiting for the engine to finish.
    control.flush();
    QVERIFY(engine.waitForFinished(20000));
}

QTEST_GUILESS_MAIN(tst_WebFeedEngine)
#include "tst_webfeedengine.moc"
