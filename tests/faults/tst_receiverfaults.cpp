#include "FaultTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Receivers and control clients that misbehave while file sources stream: none of it may stop
// the engine or the other sources.
class tst_ReceiverFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void receiversDisconnectMidStream();
    void controlClosesAndSecondClientConnects();

private:
    QTemporaryDir dir;
    QString previousDir;
};

void tst_ReceiverFaults::initTestCase()
{
    QVERIFY(dir.isValid());
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QFile stream(QStringLiteral("stream.txt"));
    QVERIFY(stream.open(QIODevice::WriteOnly));
    stream.write("a,1\nb,2\nc,3\n");
}

void tst_ReceiverFaults::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

void tst_ReceiverFaults::receiversDisconnectMidStream()
{
    ManualProcessClock clock;
    EngineOutput output;
    EngineSession session;
    QVERIFY(session.controlReady());
    CountingReceiver *first = session.fileSource(1);
    CountingReceiver *second = session.fileSource(2);
    CountingReceiver *third = session.fileSource(3);
    QVERIFY(first && second && third);
    session.send("<begin-streaming/>");

    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(first->messages() + second->messages() + third->messages(), 3, 5000);
    QCOMPARE(first->tuples(), 500);

    // One receiver goes away mid-stream, another closes only its sending side.
    second->socket.abort();
    third->socket.disconnectFromHost();
    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(first->messages(), 2, 5000);
    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(first->messages(), 3, 5000);
    QCOMPARE(session.engine->sourceExecutor().scheduledSources().size(), 3);

    // Their plans can still be deleted; the remaining source goes on.
    session.send("<delete queryPlanId='2'/>");
    session.send("<delete queryPlanId='3'/>");
    QTRY_COMPARE_WITH_TIMEOUT(session.engine->sourceExecutor().scheduledSources().size(), 1, 5000);
    QVERIFY(output.contains("queryPlanId to delete=2"));
    QVERIFY(output.contains("queryPlanId to delete=3"));
    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(first->messages(), 4, 5000);
    QVERIFY(!first->malformed());
    QVERIFY(session.boxes.isEmpty());
}

void tst_ReceiverFaults::controlClosesAndSecondClientConnects()
{
    ManualProcessClock clock;
    EngineOutput output;
    EngineSession session;
    QVERIFY(session.controlReady());
    CountingReceiver *receiver = session.fileSource(1);
    QVERIFY(receiver);
    session.send("<begin-streaming/>");
    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(receiver->messages(), 1, 5000);

    session.control.abort();
    QTRY_VERIFY_WITH_TIMEOUT(!session.engine->controlConnection(), 5000);

    // A second client is taken as a receiver connection with no source waiting: closed.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, session.engine->serverPort());
    QVERIFY(second.waitForConnected(5000));
    second.write(encodeControlFrame("<exit/>"));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(output.contains("receiver connection closed: no source waits for one"));

    // The source streams on; the engine did not exit.
    session.advanceClock(6000);
    QTRY_COMPARE_WITH_TIMEOUT(receiver->messages(), 2, 5000);
    QCOMPARE(session.engine->sourceExecutor().scheduledSources().size(), 1);
    QVERIFY(session.boxes.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ReceiverFaults)
#include "tst_receiverfaults.moc"
