/*
 * Runs a file source and a web source side by side in one engine, with the web source's feed made
 * to fail in a different way for each data row. The faults are a stopped server, HTTP 404 or 500,
 * a stalled response, a truncated gzip archive, an archiver path that does not exist, and a file
 * named data where a folder is expected. Each row waits for its expected log text, then advances
 * the manual process clock twice and expects one file block per step while the web receiver gets
 * nothing and no box appears. It then deletes plan 2 and expects "exit" to emit finished. init and
 * cleanup give each row a fresh temporary working directory.
 */
#include "FaultTestSupport.h"
#include "FeedServer.h"

#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// A web source whose feed server or archiver fails, beside a file source: the engine logs what
// happened, the web source sends nothing, the file source streams on.
class tst_WebFeedFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failingFeedLeavesOtherSourcesStreaming_data();
    void failingFeedLeavesOtherSourcesStreaming();

private:
    static QByteArray gzipOf(const QString &member, const QByteArray &content);

    // Kept as a pointer so init can create a new directory for every row and cleanup can delete
    // it. Files from one row therefore never reach the next.
    QTemporaryDir *dir = nullptr;
    QString previousDir;
};

// Writes content to packing/member, runs the 7z archiver in that folder to make out.gz, and
// returns that archive's bytes. Returns an empty array if the file cannot be written, the archiver
// does not finish within 30 s, or it exits with a nonzero code.
QByteArray tst_WebFeedFaults::gzipOf(const QString &member, const QByteArray &content)
{
    QDir().mkpath(QStringLiteral("packing"));
    QFile file(QStringLiteral("packing/") + member);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    file.write(content);
    file.close();
    QProcess archiver;
    archiver.setWorkingDirectory(QStringLiteral("packing"));
    archiver.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tgzip"), QStringLiteral("out.gz"), member});
    if (!archiver.waitForFinished(30000) || archiver.exitCode() != 0)
        return QByteArray();
    QFile packed(QStringLiteral("packing/out.gz"));
    return packed.open(QIODevice::ReadOnly) ? packed.readAll() : QByteArray();
}

void tst_WebFeedFaults::initTestCase()
{
    // Removed so that a proxy set in the environment cannot stand between the engine and the local
    // feed server.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
}

void tst_WebFeedFaults::init()
{
    // Cleared in both init and cleanup because the "no archiver" row sets it.
    qunsetenv("KESTRUNE_7Z");
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    writeFile(QStringLiteral("stream.txt"), "a,1\nb,2\n");
}

void tst_WebFeedFaults::cleanup()
{
    qunsetenv("KESTRUNE_7Z");
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_WebFeedFaults::failingFeedLeavesOtherSourcesStreaming_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("feedName");
    QTest::addColumn<QString>("logged");

    // The third column is a substring searched for anywhere in the engine's combined output, not a
    // whole line.
    QTest::newRow("server down") << "down" << "feed.xml" << "fail to download source file";
    QTest::newRow("404") << "404" << "feed.xml" << "HTTP status 404";
    QTest::newRow("500") << "500" << "feed.xml" << "HTTP status 500";
    QTest::newRow("stalls") << "stall" << "feed.xml" << "no progress for 300 ms";
    QTest::newRow("truncated archive") << "truncated" << "feed.xml.gz" << "fail to unzip compressed file";
    QTest::newRow("archiver missing") << "no archiver" << "feed.xml.gz" << "please make sure 7-zip is installed";
    QTest::newRow("data folder is a file") << "data is a file" << "feed.xml" << "compressed file";
}

void tst_WebFeedFaults::failingFeedLeavesOtherSourcesStreaming()
{
    QFETCH(QString, fault);
    QFETCH(QString, feedName);
    QFETCH(QString, logged);

    const QByteArray feed = "<feed><a>5</a><a>7</a></feed>";
    FeedServer server;
    const QString target = QStringLiteral("/") + feedName;
    const QString address = server.url(target);
    // This row leaves data as an ordinary file, so neither source.config nor a schema is written.
    if (fault == QLatin1String("data is a file")) {
        writeFile(QStringLiteral("data"), "not a folder");
    } else {
        QVERIFY(QDir().mkpath(QStringLiteral("data/schemas")));
        // Points the feed at the local server's address and names the schema file written below
        // it.
        writeFile(QStringLiteral("data/source.config"), "feed url=" + address.toUtf8() + " schema=feed.txt\n");
        writeFile(QStringLiteral("data/schemas/feed.txt"),
                  "query;=doc($myDoc)//a/string()\nnormalization;=0 10\n");
    }
    if (fault == QLatin1String("down")) {
        server.stop();
    } else if (fault == QLatin1String("404") || fault == QLatin1String("500")) {
        server.setBody(target, "<html>error</html>", fault.toInt());
    } else if (fault == QLatin1String("stall")) {
        FeedServer::Response stall;
        stall.stall = true;
        server.setResponse(target, stall);
    } else if (fault == QLatin1String("truncated")) {
        // Two hundred copies make the archive big enough that its first half is a damaged archive.
        // The size check guards against an empty result from gzipOf.
        const QByteArray packed = gzipOf(QStringLiteral("feed.xml"), feed.repeated(200));
        QVERIFY(packed.size() > 40);
        server.setBody(target, packed.left(packed.size() / 2));
    } else if (fault == QLatin1String("no archiver")) {
        server.setBody(target, gzipOf(QStringLiteral("feed.xml"), feed));
        // The feed is served as a real gzip archive, but the archiver path points to nothing, so
        // unpacking cannot start.
        qputenv("KESTRUNE_7Z", "/nonexistent/7z");
    } else {
        // The plain feed. Of the listed rows, only "data is a file" gets here.
        server.setBody(target, feed);
    }

    // Objects are destroyed in reverse order, so the engine session ends before the output capture
    // and clock hooks are removed.
    ManualProcessClock clock;
    EngineOutput output;
    EngineSession session;
    QVERIFY(session.controlReady());
    CountingReceiver *file = session.fileSource(1);
    QVERIFY(file);
    QCOMPARE(session.request("<url address='" + address.toUtf8() + "' queryPlanId='2' receiverOperatorId='1'/>"),
             QByteArray("<ready/>"));
    // The url request leaves a DataWrapper pending. Its timeouts are set before a receiver adopts
    // it, and the 300 ms stall matches the text the "stalls" row expects.
    auto *wrapper = dynamic_cast<DataWrapper *>(session.engine->pendingSource());
    QVERIFY(wrapper);
    wrapper->setDownloadStallTimeout(300);
    wrapper->setRetryInitialDelay(50);
    CountingReceiver *web = session.connectReceiver();
    QVERIFY(web);

    session.send("<begin-streaming/>");
    // Waits up to 10 s for the row's log text, and prints the whole output if it never appears.
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(logged), qPrintable(output.text), 10000);
    // Each 6000 ms step wakes the executor, and the file receiver must reach block counts 1 and
    // then 2.
    for (int block = 1; block <= 2; ++block) {
        session.advanceClock(6000);
        QTRY_COMPARE_WITH_TIMEOUT(file->messages(), block, 10000);
    }
    QCOMPARE(web->messages(), 0);
    QVERIFY(session.boxes.isEmpty());

    // The failing source can be deleted, and the engine still ends on "exit".
    session.send("<delete queryPlanId='2'/>");
    // Only the file source is left scheduled once plan 2 has been deleted.
    QTRY_COMPARE_WITH_TIMEOUT(session.engine->sourceExecutor().scheduledSources().size(), 1, 10000);
    QSignalSpy finished(session.engine.get(), &StreamSourceEngine::finished);
    session.send("<exit/>");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
}

QTEST_GUILESS_MAIN(tst_WebFeedFaults)
#include "tst_webfeedfaults.moc"
