/*
 * Runs DataWrapper turns (ConsumeATuple) against a FeedServer. init writes a source config naming
 * the feed address and schema "f.txt", whose query q turns each <v> into one line and whose
 * settings n are "0 10". The wrapper downloads, transforms and queues tuples, then sends one tuple
 * per turn through a socket to a receiver inside the test. receive() decodes those messages. The
 * tests cover refresh, retry back-off, a failing transformation, and deletion through
 * SourceExecutor while a download is still pending.
 */
#include "FeedServer.h"
#include "common/ProcessClock.h"
#include "executor/SourceExecutor.h"
#include "wrapper/DataWrapper.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// The web source's turns: download, transformation and one tuple per turn, refresh and
// retries, and a "delete" that arrives while its download waits.
class tst_ProductionCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstTupleInFirstTurn();
    void oneTuplePerTurn();
    void refreshQueuesBehindWaitingTuples();
    void failedRefreshRetriedWithBackOff();
    void failedFirstDownloadRetried();
    void failedTransformationKeepsSending();
    void deleteDuringDownloadWaitsForStep();

private:
    struct Received
    {
        // The time stamped on the tuple itself, not the message's send time.
        qint64 timestamp;
        QByteArray tuple;
    };
    // With the "0 10" settings, value 1 becomes tuple "0.100".
    static QByteArray feed(const QList<int> &values);
    // Connects the wrapper to a receiver inside the test.
    void connectReceiver(DataWrapper &wrapper);
    // Decodes every complete tuple message that has arrived; each must hold one tuple.
    QList<Received> receive();

    QTemporaryDir *dir = nullptr;
    QString previousDir;
    FeedServer *server = nullptr;
    // Listens for the whole case; each test opens its own connection to it.
    QTcpServer listener;
    QTcpSocket *sending = nullptr;
    QTcpSocket *receiving = nullptr;
    // Bytes received but not yet decoded, including a partly arrived message.
    QByteArray arrived;
};

using Tuples = QList<QByteArray>;

QByteArray tst_ProductionCycle::feed(const QList<int> &values)
{
    QByteArray xml = "<feed>";
    for (int value : values)
        xml += "<r><v>" + QByteArray::number(value) + "</v></r>";
    return xml + "</feed>";
}

void tst_ProductionCycle::initTestCase()
{
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
}

void tst_ProductionCycle::init()
{
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    QVERIFY(QDir().mkpath("data/schemas"));
    server = new FeedServer;
    server->setBody("/feed.xml", feed({1, 2, 3}));
    writeFile("data/source.config", "f url=" + server->url("/feed.xml").toUtf8() + " schema=f.txt\n");
    // '&#10;' is a newline, so each record ends up on its own line of the query result.
    writeFile("data/schemas/f.txt", "q;=for $r in doc($myDoc)//r return concat($r/v, '&#10;')\nn;=0 10\n");
    arrived.clear();
}

void tst_ProductionCycle::cleanup()
{
    // Sockets and server go first, then the working directory is restored before the temporary
    // tree is deleted.
    delete sending;
    sending = nullptr;
    delete receiving;
    receiving = nullptr;
    delete server;
    server = nullptr;
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_ProductionCycle::connectReceiver(DataWrapper &wrapper)
{
    sending = new QTcpSocket;
    sending->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(sending->waitForConnected(5000));
    // The client side can be connected before the listener has queued the incoming socket.
    QTRY_VERIFY(listener.hasPendingConnections());
    receiving = listener.nextPendingConnection();
    // Detaches the socket from the listener, which outlives each test, so cleanup's delete is the
    // only thing that frees it.
    receiving->setParent(nullptr);
    wrapper.setSocket(sending);
}

QList<tst_ProductionCycle::Received> tst_ProductionCycle::receive()
{
    // Lets pending readyRead data reach the socket before it is read.
    QCoreApplication::processEvents();
    if (receiving)
        arrived += receiving->readAll();
    QList<Received> tuples;
    QDataStream in(arrived);
    // Each message starts with a qint32 length counting the bytes after it. A message is decoded
    // only once all of those bytes are present.
    while (arrived.size() - in.device()->pos() >= 4) {
        const qint64 start = in.device()->pos();
        qint32 length;
        in >> length;
        if (arrived.size() - in.device()->pos() < length) {
            // Rewinds to the length field, so the partial message is decoded whole on a later
            // call.
            in.device()->seek(start);
            break;
        }
        // Message body: a qint64 send time, a qint32 count, then count pairs of qint64 timestamp
        // and tuple.
        qint64 sendTime;
        qint32 count;
        in >> sendTime >> count;
        if (count != 1)
            qWarning("a message with %d tuples", count);
        for (int i = 0; i < count; ++i) {
            Received received;
            in >> received.timestamp >> received.tuple;
            tuples.append(received);
        }
    }
    // Drops only the decoded messages and keeps any partial tail in arrived.
    arrived.remove(0, int(in.device()->pos()));
    return tuples;
}

void tst_ProductionCycle::firstTupleInFirstTurn()
{
    DataWrapper wrapper(server->url("/feed.xml"));
    connectReceiver(wrapper);
    const qint32 before = ProcessClock::now();
    QVERIFY(wrapper.ConsumeATuple());
    const qint32 after = ProcessClock::now();
    QList<Received> received;
    QTRY_VERIFY(!(received += receive()).isEmpty());
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().tuple, QByteArray("0.100"));
    // The tuple is stamped with ProcessClock during the turn that sends it.
    QVERIFY(received.first().timestamp >= before && received.first().timestamp <= after);
    // The first turn downloads exactly once.
    QCOMPARE(server->requests().size(), 1);
}

void tst_ProductionCycle::oneTuplePerTurn()
{
    DataWrapper wrapper(server->url("/feed.xml"));
    connectReceiver(wrapper);
    wrapper.slowDown(); // no effect on a web source
    Tuples tuples;
    for (int turn = 1; turn <= 3; ++turn) {
        QVERIFY(wrapper.ConsumeATuple());
        // QTRY_COMPARE re-runs the lambda, appending newly arrived tuples each time, until the
        // total equals the turn number. This shows each turn sends exactly one tuple.
        QTRY_COMPARE([&] { for (const Received &r : receive()) tuples.append(r.tuple); return tuples.size(); }(), turn);
    }
    QCOMPARE(tuples, (Tuples{"0.100", "0.200", "0.300"}));
    // Queue empty: turns send nothing until the next refresh, which is far away.
    QVERIFY(!wrapper.ConsumeATuple());
    // The default refresh period is longer than 20 s.
    QVERIFY(wrapper.msUntilNextStep() > 20000);
    QCOMPARE(server->requests().size(), 1);
}

void tst_ProductionCycle::refreshQueuesBehindWaitingTuples()
{
    DataWrapper wrapper(server->url("/feed.xml"));
    wrapper.setRefreshPeriod(200);
    connectReceiver(wrapper);
    QVERIFY(wrapper.ConsumeATuple());
    server->setBody("/feed.xml", feed({7, 8}));
    QTest::qWait(250);
    Tuples tuples;
    // Five turns: the tuples 0.200 and 0.300 still waiting, then 0.700 and 0.800 from the refresh
    // queued behind them.
    for (int turn = 0; turn < 5; ++turn)
        wrapper.ConsumeATuple();
    QTRY_COMPARE([&] { for (const Received &r : receive()) tuples.append(r.tuple); return tuples.size(); }(), 5);
    QCOMPARE(tuples, (Tuples{"0.100", "0.200", "0.300", "0.700", "0.800"}));
    QCOMPARE(server->requests().size(), 2);
}

void tst_ProductionCycle::failedRefreshRetriedWithBackOff()
{
    DataWrapper wrapper(server->url("/feed.xml"));
    wrapper.setRefreshPeriod(300);
    wrapper.setRetryInitialDelay(100);
    connectReceiver(wrapper);
    QVERIFY(wrapper.ConsumeATuple());
    server->setBody("/feed.xml", "busy", 503);
    // The first turn sent one of the three tuples, leaving two.
    QCOMPARE(wrapper.queuedTuples().size(), 2);
    QTest::qWait(310); // the refresh is due

    // Expected wait after each failed attempt: starting at 100, doubling, and capped at 300 in
    // this setup.
    const QList<int> bounds{100, 200, 300, 300};
    for (int attempt = 0; attempt < bounds.size(); ++attempt) {
        // A turn that attempts a download and fails sends nothing, even with tuples queued.
        QVERIFY(!wrapper.ConsumeATuple());
        QCOMPARE(server->requests().size(), 2 + attempt);
        // Until the back-off has passed, turns neither download nor send.
        const int wait = wrapper.msUntilNextStep();
        // The lower tolerance of 95 ms allows for time elapsed since the attempt.
        QVERIFY2(wait > bounds[attempt] - 95 && wait <= bounds[attempt], qPrintable(QString::number(wait)));
        QVERIFY(!wrapper.ConsumeATuple());
        QCOMPARE(server->requests().size(), 2 + attempt);
        QTRY_COMPARE_WITH_TIMEOUT(wrapper.msUntilNextStep(), 0, 2000);
    }
    // Only the first turn's tuple ever arrived, so nothing was sent during the failures.
    QVERIFY(receive().size() == 1);

    server->setBody("/feed.xml", feed({9}));
    Tuples tuples;
    for (int turn = 0; turn < 3; ++turn)
        QVERIFY(wrapper.ConsumeATuple());
    QTRY_COMPARE([&] { for (const Received &r : receive()) tuples.append(r.tuple); return tuples.size(); }(), 3);
    // The queued 0.200 and 0.300 go out before 0.900 from the successful download.
    QCOMPARE(tuples, (Tuples{"0.200", "0.300", "0.900"}));
    // Success reset the back-off: the next download is a regular refresh.
    QVERIFY(wrapper.msUntilNextStep() > 100);
}

void tst_ProductionCycle::failedFirstDownloadRetried()
{
    const quint16 port = server->port();
    server->stop();
    // The server is down, so the first download fails.
    DataWrapper wrapper(server->url("/feed.xml"));
    wrapper.setRetryInitialDelay(100);
    connectReceiver(wrapper);
    QVERIFY(!wrapper.ConsumeATuple());
    QVERIFY(wrapper.msUntilNextStep() > 0);
    // Reopens the same port, so the address in the wrapper is valid again.
    QVERIFY(server->restart());
    QCOMPARE(server->port(), port);
    QTRY_COMPARE_WITH_TIMEOUT(wrapper.msUntilNextStep(), 0, 2000);
    QVERIFY(wrapper.ConsumeATuple());
    QList<Received> received;
    QTRY_VERIFY(!(received += receive()).isEmpty());
    QCOMPARE(received.first().tuple, QByteArray("0.100"));
}

void tst_ProductionCycle::failedTransformationKeepsSending()
{
    DataWrapper wrapper(server->url("/feed.xml"));
    wrapper.setRefreshPeriod(200);
    connectReceiver(wrapper);
    QVERIFY(wrapper.ConsumeATuple());
    // Replaces the query with one that cannot be parsed, to take effect on the next refresh.
    writeFile("data/schemas/f.txt", "q;=for $r in (\nn;=0 10\n");
    QTest::qWait(250);
    QVERIFY(!wrapper.ConsumeATuple()); // downloaded, transformation failed: nothing sent
    QCOMPARE(server->requests().size(), 2);
    QVERIFY(wrapper.ConsumeATuple());
    QVERIFY(wrapper.ConsumeATuple());
    // The old queue drains, and the turn after it has nothing to send.
    QVERIFY(!wrapper.ConsumeATuple());
    Tuples tuples;
    QTRY_COMPARE([&] { for (const Received &r : receive()) tuples.append(r.tuple); return tuples.size(); }(), 3);
    QCOMPARE(tuples, (Tuples{"0.100", "0.200", "0.300"}));
    // The next attempt comes with the next refresh.
    QVERIFY(wrapper.msUntilNextStep() > 100);
}

namespace {

// Tells the test whether it was destroyed, and whether that happened inside its own step.
class ProbeWrapper : public DataWrapper
{
public:
    // Records destruction through pointers to test locals. Those locals outlive the object because
    // the test waits for destroyed.
    ProbeWrapper(const QString &address, bool *destroyed, bool *destroyedInStep)
        : DataWrapper(address), destroyed(destroyed), destroyedInStep(destroyedInStep)
    {
    }
    ~ProbeWrapper() override
    {
        *destroyed = true;
        *destroyedInStep = stepping;
    }
    // stepping is true only while the base turn runs, so the destructor can tell whether it ran
    // inside a turn.
    bool ConsumeATuple() override
    {
        stepping = true;
        const bool result = DataWrapper::ConsumeATuple();
        stepping = false;
        return result;
    }

private:
    bool *destroyed;
    bool *destroyedInStep;
    bool stepping = false;
};

} // namespace

// The slow response keeps the first turn waiting 400 ms. The delete fires at 100 ms, inside that
// wait. The test checks that the delete returns without destroying the source, that destruction
// happens later outside the turn, and that the source is unscheduled.
void tst_ProductionCycle::deleteDuringDownloadWaitsForStep()
{
    FeedServer::Response slow;
    slow.body = feed({1});
    slow.delayMs = 400;
    server->setResponse("/feed.xml", slow);

    bool destroyed = false;
    bool destroyedInStep = false;
    // Starts true, so the check below also fails if the timer never fires.
    bool destroyedWhenDeleteReturned = true;
    auto *wrapper = new ProbeWrapper(server->url("/feed.xml"), &destroyed, &destroyedInStep);
    // Matches the plan id passed to deleteAllSourceForAQueryPlan.
    wrapper->queryPlanId = 7;

    SourceExecutor executor;
    // The test never deletes the wrapper; its destruction is left to the executor.
    executor.addSource(wrapper);
    // Arrives while the first turn waits for the slow download, like a control frame would.
    QTimer::singleShot(100, &executor, [&] {
        executor.deleteAllSourceForAQueryPlan(7);
        destroyedWhenDeleteReturned = destroyed;
    });
    executor.startStreaming(); // the first turn runs at once and waits for the download
    QTRY_VERIFY(destroyed);
    QVERIFY(!destroyedWhenDeleteReturned);
    QVERIFY(!destroyedInStep);
    QVERIFY(executor.scheduledSources().isEmpty());
    QCOMPARE(server->requests().size(), 1);
}

QTEST_GUILESS_MAIN(tst_ProductionCycle)
#include "tst_productioncycle.moc"
