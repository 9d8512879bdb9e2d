/*
 * Checks how DataWrapper::downloadFeed fetches an http address from a FeedServer running in the
 * same process into "./data/", naming the file after the text following the address's last "/",
 * query included. init gives each test a fresh temporary working directory that holds "data/", and
 * cleanup restores the previous directory before deleting it. initTestCase routes EngineLog output
 * into logged, and the failure tests compare that text in full. The failure tests also check that
 * a failed download leaves the previous file in place and leaves no other file behind. The last
 * test drives SyncHttp directly.
 */
#include "FeedServer.h"
#include "common/EngineLog.h"
#include "wrapper/DataWrapper.h"
#include "wrapper/SyncHttp.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

// Fetching a feed file over HTTP into "./data/", served by a server inside the test.
class tst_DownloadFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void success();
    void queryPartReachesServer();
    void redirectFollowed();
    void failureKeepsLastGoodFeed_data();
    void failureKeepsLastGoodFeed();
    void connectionRefused();
    void unopenableFeedFileMakesNoRequest();
    void reservedFeedFileNameMakesNoRequest_data();
    void reservedFeedFileNameMakesNoRequest();
    void onlyHttpAddresses();
    void otherRequestsDoNotEndTheWait();

private:
    // Returns "<missing>" when the file cannot be opened, so a missing file fails a content
    // comparison instead of reading as an empty body.
    static QByteArray readFile(const QString &path);

    // Allocated per test so that cleanup can delete it, which removes the whole tree, after
    // switching back to previousDir.
    QTemporaryDir *dir = nullptr;
    QString previousDir;
    // Holds every EngineLog line since init cleared it. Because tests compare the whole text, an
    // extra or repeated log line also fails them.
    QByteArray logged;
};

QByteArray tst_DownloadFeed::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_DownloadFeed::initTestCase()
{
    // Loopback only: no proxy from the environment.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    // Installed once for the whole run. The lambda keeps this, and the test object lives until the
    // run ends.
    EngineLog::setCaptureForTesting([this](const QByteArray &text) { logged += text; });
}

void tst_DownloadFeed::init()
{
    logged.clear();
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    // The wrapper writes into "./data/" but does not create it, so each test starts with an empty
    // one.
    QVERIFY(QDir().mkpath("data"));
}

void tst_DownloadFeed::cleanup()
{
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_DownloadFeed::success()
{
    FeedServer server;
    server.setBody("/feed.xml", "<feed><a>1</a></feed>");
    DataWrapper wrapper(server.url("/feed.xml"));
    // The wrapper prints the destination path as a debug message. Expecting it also makes the test
    // fail if the path printed differs.
    QTest::ignoreMessage(QtDebugMsg, "\"./data/feed.xml\" \n");
    QVERIFY(wrapper.downloadFeed());
    QCOMPARE(readFile("data/feed.xml"), QByteArray("<feed><a>1</a></feed>"));
    // Exactly one request: the wrapper does not probe the address before fetching it.
    QCOMPARE(server.requests(), QStringList{"/feed.xml"});
    // Nothing is left beside the feed file.
    QCOMPARE(QDir("data").entryList(QDir::Files), QStringList{"feed.xml"});
}

void tst_DownloadFeed::queryPartReachesServer()
{
    FeedServer server;
    server.setBody("/get.xml?id=3&x=a", "<q/>");
    DataWrapper wrapper(server.url("/get.xml?id=3&x=a"));
    QVERIFY(wrapper.downloadFeed());
    // FeedServer records the raw request target, so this shows the query string is sent unchanged.
    QCOMPARE(server.requests(), QStringList{"/get.xml?id=3&x=a"});
    // The file name keeps the query text as written.
    QCOMPARE(readFile("data/get.xml?id=3&x=a"), QByteArray("<q/>"));
}

void tst_DownloadFeed::redirectFollowed()
{
    FeedServer server;
    FeedServer::Response moved;
    moved.status = 302;
    moved.extraHeaders = "Location: /new/feed.xml\r\n";
    moved.body = "moved";
    server.setResponse("/feed.xml", moved);
    server.setBody("/new/feed.xml", "<new/>");
    DataWrapper wrapper(server.url("/feed.xml"));
    QVERIFY(wrapper.downloadFeed());
    // The 302 is followed to its Location. The file is still named after the original address, not
    // the redirect target.
    QCOMPARE(server.requests(), (QStringList{"/feed.xml", "/new/feed.xml"}));
    QCOMPARE(readFile("data/feed.xml"), QByteArray("<new/>"));
}

void tst_DownloadFeed::failureKeepsLastGoodFeed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<int>("stallAfterBytes");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("404") << 404 << false << -1 << QByteArray("HTTP status 404");
    QTest::newRow("500") << 500 << false << -1 << QByteArray("HTTP status 500");
    // 304 is neither treated as success nor followed as a redirect, so it fails like an error
    // status.
    QTest::newRow("304, a status that is neither success nor followed")
        << 304 << false << -1 << QByteArray("HTTP status 304");
    // stall=true makes the server accept the request and never answer.
    QTest::newRow("stall before the answer") << 200 << true << -1 << QByteArray("no progress for 300 ms");
    // The server sends headers announcing the full body length but only its first 10 bytes, so the
    // reply stays open mid-body.
    QTest::newRow("stall within the body") << 200 << false << 10 << QByteArray("no progress for 300 ms");
}

void tst_DownloadFeed::failureKeepsLastGoodFeed()
{
    QFETCH(int, status);
    QFETCH(bool, stall);
    QFETCH(int, stallAfterBytes);
    QFETCH(QByteArray, reason);

    FeedServer server;
    FeedServer::Response response;
    response.status = status;
    response.body = "<error>this is not the feed</error>";
    response.stall = stall;
    response.stallAfterBytes = stallAfterBytes;
    server.setResponse("/feed.xml", response);
    {
        QFile old("data/feed.xml");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("<last good feed/>");
    }
    DataWrapper wrapper(server.url("/feed.xml"));
    // Keeps the stall rows short; the 300 ms also appears in their expected log reason.
    wrapper.setDownloadStallTimeout(300);
    QVERIFY(!wrapper.downloadFeed());
    QCOMPARE(readFile("data/feed.xml"), QByteArray("<last good feed/>"));
    // A failed download leaves no partial or temporary file beside the old feed.
    QCOMPARE(QDir("data").entryList(QDir::Files), QStringList{"feed.xml"});
    QCOMPARE(logged, "fail to download source file " + server.url("/feed.xml").toUtf8() + ": " + reason + "\n");
}

void tst_DownloadFeed::connectionRefused()
{
    // The server is destroyed at the end of the block, so nothing listens on its port any more.
    QString address;
    {
        FeedServer server;
        address = server.url("/feed.xml");
    }
    DataWrapper wrapper(address);
    QVERIFY(!wrapper.downloadFeed());
    // Only the prefix is fixed here; the reason after it is not compared.
    QVERIFY2(logged.startsWith("fail to download source file " + address.toUtf8() + ": "), logged);
    QVERIFY(!QFile::exists("data/feed.xml"));
}

void tst_DownloadFeed::unopenableFeedFileMakesNoRequest()
{
    FeedServer server;
    server.setBody("/dir/", "x");
    // The address ends in "/": the feed file would be "./data/", a directory.
    DataWrapper emptyName(server.url("/dir/"));
    QTest::ignoreMessage(QtDebugMsg, "fail to open  \"./data/\" compressed file \n");
    QVERIFY(!emptyName.downloadFeed());
    // A directory stands where the feed file should go.
    QVERIFY(QDir().mkpath("data/blocked.xml"));
    DataWrapper blocked(server.url("/blocked.xml"));
    QVERIFY(!blocked.downloadFeed());
    // Neither case contacts the server, which shows the file is opened before the request is sent.
    QVERIFY(server.requests().isEmpty());
}

void tst_DownloadFeed::reservedFeedFileNameMakesNoRequest_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("configuration") << "/source.config";
    QTest::newRow("schema folder") << "/schemas";
    // "." and ".." would name "data/" itself and its parent.
    QTest::newRow("dot") << "/.";
    QTest::newRow("parent") << "/..";
}

void tst_DownloadFeed::reservedFeedFileNameMakesNoRequest()
{
    QFETCH(QString, target);

    // Files a download must not touch. They exist before each row runs.
    QFile config("data/source.config");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("mine");
    config.close();
    QVERIFY(QDir().mkpath("data/schemas"));

    FeedServer server;
    server.setBody(target, "overwritten");
    const QString address = server.url(target);
    DataWrapper wrapper(address);
    QVERIFY(!wrapper.downloadFeed());
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(readFile("data/source.config"), QByteArray("mine"));
    QVERIFY(QFileInfo("data/schemas").isDir());
    // The name in the message is the target without its leading "/".
    QCOMPARE(logged, "fail to download source file " + address.toUtf8() + ": the feed file name \""
                         + target.mid(1).toUtf8() + "\" is reserved\n");
}

void tst_DownloadFeed::onlyHttpAddresses()
{
    QFile secret("secret.xml");
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("<secret/>");
    secret.close();
    // A file: URL pointing at a real file outside "data/". It is refused without being copied.
    DataWrapper wrapper(QUrl::fromLocalFile(QFileInfo(secret).absoluteFilePath()).toString());
    QVERIFY(!wrapper.downloadFeed());
    QVERIFY(!QFile::exists("data/secret.xml"));
    QVERIFY2(logged.contains("not an http or https address"), logged);
}

namespace {

// Lets the test hand a foreign request to the finished slot.
class ExposedSyncHttp : public SyncHttp
{
public:
    using SyncHttp::finished;
};

} // namespace

// A reply from another manager, handed to SyncHttp::finished while blockingGet waits, must not end
// that wait. The fast reply finishes during the 300 ms delay on the slow one. blockingGet must
// still return the slow body and status 200.
void tst_DownloadFeed::otherRequestsDoNotEndTheWait()
{
    FeedServer server;
    server.setBody("/fast.xml", "fast");
    FeedServer::Response slow;
    slow.body = "slow";
    slow.delayMs = 300;
    server.setResponse("/slow.xml", slow);

    ExposedSyncHttp http;
    QNetworkAccessManager other;
    QNetworkReply *foreign = other.get(QNetworkRequest(QUrl(server.url("/fast.xml"))));
    int foreignFinished = 0;
    connect(foreign, &QNetworkReply::finished, this, [&] {
        ++foreignFinished;
        // Feeds the foreign reply to the slot blockingGet listens on, as if it were its own.
        http.finished(foreign);
    });

    QBuffer body;
    body.open(QIODevice::WriteOnly);
    QVERIFY(http.blockingGet(QUrl(server.url("/slow.xml")), &body));
    // Shows the foreign reply did finish during the wait, so the slow result below was not reached
    // by luck.
    QCOMPARE(foreignFinished, 1);
    QCOMPARE(body.data(), QByteArray("slow"));
    QCOMPARE(http.statusCode(), 200);
}

QTEST_GUILESS_MAIN(tst_DownloadFeed)
#include "tst_downloadfeed.moc"
