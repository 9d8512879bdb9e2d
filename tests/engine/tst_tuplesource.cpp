/*
 * Tests the bytes that TupleSource writes. It uses PlainTupleSource, whose only step work is
 * counting, on one end of a LoopbackPair, and drains the other end to compare the result with
 * expected hex, decode it with takeTupleMessages, or check that it is empty. ManualClock fixes the
 * send time written into each message. Other tests cover the send wait that gives up on a receiver
 * that reads nothing, sending with no open socket, a SourceDataStream that is never sent, and the
 * no-op defaults. The assertion for mismatched block lists aborts, so it is run in a child process
 * that the parent test watches.
 */
#include "EngineTestSupport.h"

#include "operator/source/SourceDataStream.h"
#include "operator/source/TupleSource.h"

#include "common/EngineLog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

namespace {

// A tuple source with nothing of its own to do: the test calls the send operations.
class PlainTupleSource : public TupleSource
{
public:
    // Counts each call, so defaultStepConsumesOneTuple can see that step() consumes exactly one
    // tuple.
    bool ConsumeATuple() override
    {
        ++consumed;
        return true;
    }
    int consumed = 0;
};

} // namespace

class tst_TupleSource : public QObject
{
    Q_OBJECT

private slots:
    // A receiver that reads nothing: the message cannot leave, the wait runs out once, the
    // connection is closed, and later messages are dropped at once instead of waiting again.
    void receiverThatDoesNotReadIsGivenUp()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        // A one-byte read buffer stops the receiving socket from draining the connection, so the
        // loopback buffers fill and the writer stalls.
        pair.receiving->setReadBufferSize(1);
        QByteArray logged;
        // The log is captured so the close message can be compared in full.
        EngineLog::setCaptureForTesting([&logged](const QByteArray &text) { logged += text; });
        // Shortens the send wait to 200 ms. Restore's destructor resets it with 0 and removes the
        // capture, and it also runs when a failing QVERIFY returns early.
        SourceOperator::setSendWaitForTesting(200);
        struct Restore
        {
            ~Restore()
            {
                SourceOperator::setSendWaitForTesting(0);
                EngineLog::setCaptureForTesting({});
            }
        } restore;
        PlainTupleSource source;
        source.queryPlanId = 4;
        source.receiverOperatorId = 9;
        source.setSocket(pair.sending);
        // Drops anything logged while setSocket ran.
        logged.clear();
        // More than the socket buffers of a loopback connection hold.
        const QVector<QByteArray> tuples(16, QByteArray(1024 * 1024, 'x'));
        const QVector<qint32> timestamps(tuples.size(), 1);
        QElapsedTimer timer;
        timer.start();
        source.sendTupleBlock(timestamps, tuples);
        // At least 190 ms, meaning the 200 ms wait ran out, with 10 ms allowed for timer
        // granularity.
        QVERIFY(timer.elapsed() >= 190);
        QVERIFY(!pair.sending->isOpen());
        QCOMPARE(logged, QByteArray("receiver connection closed: queryPlanId=4, receiverOperatorId=9 took no message within 200 ms\n"));
        timer.restart();
        // The socket is now closed, so this send must return well under the 200 ms wait, showing
        // that no second wait happens.
        source.sendTuple(2, QByteArray("y"));
        QVERIFY(timer.elapsed() < 150);
    }

    void workedExampleTwoTupleBlock()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        ManualClock clock(701);
        PlainTupleSource source;
        source.setSocket(pair.sending);
        QVector<qint32> timestamps{700, 700};
        QVector<QByteArray> tuples{QByteArray("a,1 "), QByteArray("b,2 ")};
        source.sendTupleBlock(timestamps, tuples);
        const QByteArray expected = fromHex("0000002C 00000000000002BD 00000002"
                                            " 00000000000002BC 00000004 612C3120"
                                            " 00000000000002BC 00000004 622C3220");
        // Guards the hand-written hex string: the test only proceeds if it comes to exactly 48
        // bytes.
        QCOMPARE(expected.size(), 48);
        QCOMPARE(pair.drain(), expected);
        // The caller's lists are untouched.
        QCOMPARE(timestamps.size(), 2);
        QCOMPARE(tuples.at(1), QByteArray("b,2 "));
    }

    // A null QByteArray and an empty one are separate rows with different expected bytes. The last
    // row has a negative timestamp.
    void singleTuples_data()
    {
        QTest::addColumn<qint32>("timestamp");
        QTest::addColumn<QByteArray>("tuple");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one tuple") << 700 << QByteArray("a,1 ")
                                   << fromHex("0000001C 0000000000000005 00000001 00000000000002BC 00000004 612C3120");
        QTest::newRow("null tuple") << 700 << QByteArray()
                                    << fromHex("00000018 0000000000000005 00000001 00000000000002BC FFFFFFFF");
        QTest::newRow("empty tuple") << 700 << QByteArray("")
                                     << fromHex("00000018 0000000000000005 00000001 00000000000002BC 00000000");
        QTest::newRow("negative time") << -1 << QByteArray("x")
                                       << fromHex("00000019 0000000000000005 00000001 FFFFFFFFFFFFFFFF 00000001 78");
    }
    void singleTuples()
    {
        QFETCH(qint32, timestamp);
        QFETCH(QByteArray, tuple);
        QFETCH(QByteArray, expected);
        LoopbackPair pair;
        QVERIFY(pair.open());
        // Every row uses clock value 5, so the rows differ only in the timestamp and tuple fields.
        ManualClock clock(5);
        PlainTupleSource source;
        source.setSocket(pair.sending);
        source.sendTuple(timestamp, tuple);
        QCOMPARE(pair.drain(), expected);
    }

    // A block with no tuples is still sent as a message, here with the negative clock value -2.
    void emptyBlockAndNegativeSendTime()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        ManualClock clock(-2);
        PlainTupleSource source;
        source.setSocket(pair.sending);
        source.sendTupleBlock({}, {});
        QCOMPARE(pair.drain(), fromHex("0000000C FFFFFFFFFFFFFFFE 00000000"));
    }

    // Every seventh tuple is null, and the rest hold i % 50 bytes. For example, i = 50 gives an
    // empty tuple that is not null, because 50 % 7 is 1. The decoder must use up every byte into
    // exactly two messages, which shows that each length field covers all of its records.
    void messageLengthCoversEveryRecord()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        PlainTupleSource source;
        source.setSocket(pair.sending);
        QVector<qint32> timestamps;
        QVector<QByteArray> tuples;
        for (int i = 0; i < 500; ++i) {
            timestamps.append(i);
            tuples.append(i % 7 == 0 ? QByteArray() : QByteArray(i % 50, 'x'));
        }
        source.sendTupleBlock(timestamps, tuples);
        // A second, three-tuple block right after the first checks where one message ends and the
        // next begins.
        source.sendTupleBlock(timestamps.mid(0, 3), tuples.mid(0, 3));
        QByteArray bytes = pair.drain();
        QVector<DecodedMessage> messages;
        QVERIFY(takeTupleMessages(bytes, messages));
        QCOMPARE(bytes.size(), 0);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].tupleCount, 500);
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(messages[0].tuples[i].timestamp, qint64(i));
            QCOMPARE(messages[0].tuples[i].isNull, tuples[i].isNull());
            QCOMPARE(messages[0].tuples[i].data, tuples[i]);
        }
        QCOMPARE(messages[1].tupleCount, 3);
    }

    // Covers three cases: no socket, a socket that has been closed, and both send operations after
    // closing. None of them may put a byte on the wire.
    void nothingIsSentWithoutAnOpenSocket()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        PlainTupleSource source;
        source.sendTuple(1, "never sent"); // no socket at all
        source.setSocket(pair.sending);
        source.closeSocket();
        QVERIFY(pair.sending); // closing keeps the socket object
        source.sendTuple(1, "never sent");
        source.sendTupleBlock({1}, {"never sent"});
        QCOMPARE(pair.drain(), QByteArray());
    }

    void streamWithoutSendSendsNothing()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        PlainTupleSource source;
        source.setSocket(pair.sending);
        {
            SourceDataStream stream(&source, 1);
            // A new stream starts as 16 zero bytes. The records written after it go nowhere,
            // because the stream is never sent and is then destroyed.
            QCOMPARE(stream.message(), QByteArray(16, '\0'));
            stream << qint64(1) << QByteArray("dropped");
        }
        QCOMPARE(pair.drain(), QByteArray());
    }

    void defaultStepConsumesOneTuple()
    {
        PlainTupleSource source;
        // step() must call ConsumeATuple exactly once. The calls that follow run without a socket,
        // and msUntilNextStep returns 0.
        source.step();
        QCOMPARE(source.consumed, 1);
        // The operations that do nothing at this level, with no socket set.
        source.slowDown();
        source.closeInput();
        source.closeSocket();
        QCOMPARE(source.msUntilNextStep(), 0);
    }

    // Run in a child process by blockListsOfDifferentLengths: never returns there.
    void sendMismatchedBlock()
    {
        // Runs only when blockListsOfDifferentLengths has set this variable. In a normal run the
        // function is skipped.
        if (qEnvironmentVariableIsEmpty("KESTRUNE_MISMATCHED_BLOCK_CHILD"))
            QSKIP("runs only as the child of blockListsOfDifferentLengths");
        // The abort is expected: leave no core file behind.
        const rlimit noCore{0, 0};
        // A core size limit of zero stops this child process from writing a core file when it
        // aborts.
        setrlimit(RLIMIT_CORE, &noCore);
        PlainTupleSource source;
        // Two timestamps with one tuple trip the size assertion, so this call does not return.
        source.sendTupleBlock({1, 2}, {"only one"});
    }

    // Starts this same test binary again with only sendMismatchedBlock selected. It expects a
    // crash or a nonzero exit code, and the assertion text naming the size condition in the
    // child's combined output.
    void blockListsOfDifferentLengths()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KESTRUNE_MISMATCHED_BLOCK_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sendMismatchedBlock")});
        QVERIFY(child.waitForFinished(30000));
        // How an abort shows up depends on the platform, so either a crash exit or a nonzero exit
        // code is accepted.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(output.contains("\"timestamps.size() == tupleBlock.size()\" in file src/operator/source/TupleSource"),
                 output.constData());
    }

    // Destroying the source closes the socket but leaves the socket object to the pair. The peer
    // then sees the connection end.
    void destructorClosesTheSocketButKeepsIt()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        {
            PlainTupleSource source;
            source.setSocket(pair.sending);
        }
        QVERIFY(pair.sending);
        QVERIFY(!pair.sending->isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(pair.receiving->state(), QAbstractSocket::UnconnectedState, 5000);
    }
};

QTEST_GUILESS_MAIN(tst_TupleSource)
#include "tst_tuplesource.moc"
