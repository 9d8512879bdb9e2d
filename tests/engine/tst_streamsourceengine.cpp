#include "EngineTestSupport.h"

#include "common/CriticalBox.h"
#include "operator/SourceOperator.h"
#include "socket/ControlFrameReader.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The request most tests reuse. fileRequestAndReceiverConnection checks its ids 3 and 12 on the
// pending source, and streamingDeleteAndExit deletes plan 3.
const QByteArray fileRequest =
    "<source-request><file filename='stream.txt' queryPlanId='3' receiverOperatorId='12'/></source-request>";
// Reply to an accepted request, compared whole. Callers wait for 15 bytes before comparing.
const QByteArray readyFrame = QByteArray::fromHex("000d000000093c72656164792f3e0a");
// Reply to a rejected request. Callers wait for 14 bytes before comparing.
const QByteArray failFrame = QByteArray::fromHex("000c000000083c6661696c2f3e0a");

} // namespace

class tst_StreamSourceEngine : public QObject
{
    Q_OBJECT

private:
    // Made the current directory for the whole test case, so stream.txt and empty.txt are found by
    // relative name.
    QTemporaryDir dir;
    QString previousDir;
    // Recreated in init for every test, so pending and scheduled sources never carry over from one
    // test to the next.
    std::unique_ptr<StreamSourceEngine> engine;
    std::unique_ptr<QTcpSocket> control;
    QStringList boxes;

    // Two waits are needed: the client-side connect can finish before the engine has handled the
    // accept, so this also polls controlConnection until the engine has taken the socket. Returns
    // false if either wait passes 5 s.
    bool connectControl()
    {
        control = std::make_unique<QTcpSocket>();
        control->connectToHost(QHostAddress::LocalHost, engine->serverPort());
        if (!control->waitForConnected(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        // qWait runs the event loop, which lets the engine's server handle the pending connection
        // while the test waits.
        while (!engine->controlConnection() && timer.elapsed() < 5000)
            QTest::qWait(5);
        return engine->controlConnection() != nullptr;
    }

    // Sends bytes on the control connection and collects the reply bytes that arrive.
    QByteArray send(const QByteArray &bytes, int replyBytes, int quietMs = 50)
    {
        control->write(bytes);
        control->flush();
        QByteArray reply;
        QElapsedTimer timer;
        timer.start();
        // Polls every 5 ms until replyBytes have arrived or 5 s have passed. With replyBytes 0 the
        // loop body does not run.
        while (reply.size() < replyBytes && timer.elapsed() < 5000) {
            QTest::qWait(5);
            reply += control->readAll();
        }
        // When no reply is expected, waits quietMs so the engine can process the bytes and any
        // unexpected reply is caught by the final readAll. frameOneByteAtATime passes 2 ms here.
        QTest::qWait(replyBytes ? 0 : quietMs);
        // The trailing readAll also collects bytes beyond replyBytes, so an extra or longer reply
        // makes the caller's comparison fail.
        return reply + control->readAll();
    }

    // Returns as soon as the client side is connected. Callers check adoption by the engine
    // separately, through scheduledSources.
    std::unique_ptr<QTcpSocket> connectReceiver()
    {
        auto receiver = std::make_unique<QTcpSocket>();
        receiver->connectToHost(QHostAddress::LocalHost, engine->serverPort());
        if (!receiver->waitForConnected(5000))
            return nullptr;
        return receiver;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Port 0 lets the listener take any free port. These variables are set before init
        // constructs the first engine, and init checks that serverPort is not 0.
        qputenv("KESTRUNE_PORT", "0");
        qputenv("KESTRUNE_LISTEN_ADDRESS", "127.0.0.1");
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QFile stream(QStringLiteral("stream.txt"));
        QVERIFY(stream.open(QIODevice::WriteOnly));
        stream.write("a,1\nb,2\n");
        stream.close();
        // Opening for writing creates a zero-byte file, used by the "file with no bytes" row. The
        // QFile closes it when it goes out of scope.
        QFile empty(QStringLiteral("empty.txt"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        // Records each critical box as "title: text", so tests can assert that none appeared or
        // exactly one appeared.
        setCriticalBoxObserverForTesting(
            [this](const QString &title, const QString &text) { boxes.append(title + ": " + text); });
    }
    void cleanupTestCase()
    {
        // Removed before the test object that the lambda captures is destroyed.
        setCriticalBoxObserverForTesting({});
        QDir::setCurrent(previousDir);
    }
    void init()
    {
        boxes.clear();
        engine = std::make_unique<StreamSourceEngine>();
        QVERIFY(engine->serverPort() != 0);
        QVERIFY(connectControl());
    }
    void cleanup()
    {
        // The control socket is dropped before the engine it is connected to.
        control.reset();
        engine.reset();
    }

    // Follows the two halves of a source: the request makes a pending source that carries the
    // attribute ids, and the next connection moves that source into the executor's schedule and
    // clears the pending slot.
    void fileRequestAndReceiverConnection()
    {
        // Captures standard output from here on. The exact order of the trace lines is compared.
        OutputRecorder output;
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
        QCOMPARE(output.stdoutLines(),
                 (QStringList{"StreamSourceSocket::readQueryEngine()", "StreamSourceEngine::processMessage()",
                              "StreamSourceEngine::processSourceRequest()", "file request",
                              "LineFileDataSource::LineFileDataSource()", "successfully opened file stream.txt",
                              "finish LineFileDataSource::LineFileDataSource()",
                              "finish StreamSourceEngine::processMessage()",
                              "finish StreamSourceSocket::readQueryEngine()"}));
        QVERIFY(engine->pendingSource());
        QCOMPARE(engine->pendingSource()->queryPlanId, 3);
        QCOMPARE(engine->pendingSource()->receiverOperatorId, 12);

        // Cleared so the second comparison sees only the lines written while the receiver
        // connects.
        output.clear();
        auto receiver = connectReceiver();
        QVERIFY(receiver);
        // QTRY is needed because adoption happens when the engine's event loop handles the new
        // connection, after connectToHost has returned on the client side.
        QTRY_COMPARE_WITH_TIMEOUT(engine->sourceExecutor().scheduledSources().size(), 1, 5000);
        QVERIFY(!engine->pendingSource());
        QCOMPARE(output.stdoutLines(),
                 (QStringList{"StreamSourceEngine::connectNextSourceSocket()", "SocketOperator::setSocket()",
                              "finished SocketOperator::setSocket()", "added a source",
                              "finish StreamSourceEngine::connectNextSourceSocket()"}));
        QVERIFY(boxes.isEmpty());
    }

    // Each row must be answered with failFrame: a missing file, a zero-byte file, no filename
    // attribute, an unknown child element, and text with no child element.
    void requestsThatFail_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("missing file") << QByteArray("<source-request><file filename='missing.txt' queryPlanId='1'/></source-request>");
        QTest::newRow("file with no bytes") << QByteArray("<source-request><file filename='empty.txt'/></source-request>");
        QTest::newRow("no file name") << QByteArray("<source-request><file/></source-request>");
        QTest::newRow("unknown kind") << QByteArray("<source-request><pipe filename='stream.txt'/></source-request>");
        QTest::newRow("no request element") << QByteArray("<source-request>text only</source-request>");
    }
    void requestsThatFail()
    {
        QFETCH(QByteArray, request);
        // Besides the fail reply, nothing may be left pending, and the valid request that follows
        // must still get readyFrame.
        QCOMPARE(send(encodeControlFrame(request), 14), failFrame);
        QVERIFY(!engine->pendingSource());
        // A later request is accepted normally.
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
    }

    // The text before the child element is passed over and the element is still found. The
    // queryPlanId -5 is kept negative.
    void requestElementAfterText()
    {
        const QByteArray request =
            "<source-request>\n  some text <file filename='stream.txt' queryPlanId='-5'/></source-request>";
        QCOMPARE(send(encodeControlFrame(request), 15), readyFrame);
        QCOMPARE(engine->pendingSource()->queryPlanId, -5);
    }

    // A second request while one source is pending gets failFrame, and the pending pointer stays
    // the same object.
    void secondRequestWhileASourceIsPending()
    {
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
        SourceOperator *pending = engine->pendingSource();
        QCOMPARE(send(encodeControlFrame(fileRequest), 14), failFrame);
        QCOMPARE(engine->pendingSource(), pending);
    }

    // The reader must buffer partial frames. Each of the first size-1 bytes sent alone gives no
    // reply within 2 ms and leaves nothing pending, and only the final byte completes the frame
    // and brings readyFrame.
    void frameOneByteAtATime()
    {
        const QByteArray frame = encodeControlFrame(fileRequest);
        for (int i = 0; i < frame.size() - 1; ++i)
            QCOMPARE(send(frame.mid(i, 1), 0, 2), QByteArray());
        QVERIFY(!engine->pendingSource());
        QCOMPARE(send(frame.right(1), 15), readyFrame);
    }

    // Both frames in a single write are processed: the request is answered with readyFrame and the
    // second frame starts streaming.
    void twoFramesInOneWrite()
    {
        QCOMPARE(send(encodeControlFrame(fileRequest) + encodeControlFrame("<begin-streaming/>"), 15), readyFrame);
        QTRY_VERIFY_WITH_TIMEOUT(engine->sourceExecutor().isStreaming(), 5000);
    }

    void badFramesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        // A hand-built header whose two length fields disagree, followed by "<exit/>". Because the
        // whole frame is skipped, the exit never runs and the next step of the test can still use
        // the engine.
        QTest::newRow("length mismatch") << QByteArray::fromHex("000b00000002") + QByteArray("<exit/>")
                                         << "control frame skipped: xmlLength 2 does not match frameLength 11";
        // "<exit>" is never closed, so the frame is rejected before any exit can happen.
        QTest::newRow("not XML") << encodeControlFrame("<exit>") << "control frame skipped: not well-formed XML";
        QTest::newRow("unknown message") << encodeControlFrame("<hello/>") << "unrecognized message type";
    }
    void badFramesAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line);
        OutputRecorder output;
        // None of these frames gets a reply. The QTRY that follows waits for exactly one matching
        // log line.
        QCOMPARE(send(bytes, 0), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(output.stdoutLines().filter(line).size(), 1, 5000);
        QVERIFY(!output.stdoutLines().contains(QStringLiteral("finish StreamSourceEngine::processMessage()")));
        QVERIFY(!engine->sourceExecutor().isStreaming());
        // The connection stays usable.
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
    }

    // The rows show how ids are read. Letters and an absent attribute give 0; -32768 and 32767
    // stay as sent; 32768 becomes 0, as does the receiverOperatorId 'x'.
    void identifiers_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("delete letters") << QByteArray("<delete queryPlanId='abc'/>") << "queryPlanId to delete=0";
        QTest::newRow("delete absent") << QByteArray("<delete/>") << "queryPlanId to delete=0";
        QTest::newRow("delete negative") << QByteArray("<delete queryPlanId='-32768'/>") << "queryPlanId to delete=-32768";
        QTest::newRow("slow-down 32767")
            << QByteArray("<slow-down-an-operator queryPlanId='32767' receiverOperatorId='4'/>")
            << "SLOW DOWN FAILED:source serving queryId=32767, receiverOperatorId=4 does not exist";
        QTest::newRow("slow-down 32768")
            << QByteArray("<slow-down-an-operator queryPlanId='32768' receiverOperatorId='x'/>")
            << "SLOW DOWN FAILED:source serving queryId=0, receiverOperatorId=0 does not exist";
    }
    void identifiers()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, line);
        OutputRecorder output;
        QCOMPARE(send(encodeControlFrame(message), 0), QByteArray());
        // Waits for the finish line so that the check after it sees all of the message's output.
        // On failure the check prints every line joined with '|'.
        QTRY_VERIFY_WITH_TIMEOUT(output.stdoutLines().contains(QStringLiteral("finish StreamSourceEngine::processMessage()")), 5000);
        QVERIFY2(output.stdoutLines().contains(line), qPrintable(output.stdoutLines().join('|')));
    }

    // A receiver that connects when no source is pending is disconnected by the engine, the reason
    // is logged, and nothing is scheduled.
    void receiverConnectionWithoutPendingSource()
    {
        OutputRecorder output;
        auto stray = connectReceiver();
        QVERIFY(stray);
        QTRY_COMPARE_WITH_TIMEOUT(stray->state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(output.stdoutLines().contains(QStringLiteral("receiver connection closed: no source waits for one")));
        QVERIFY(engine->sourceExecutor().scheduledSources().isEmpty());
    }

    // After the control connection closes, the engine keeps listening. The pending source from the
    // earlier request adopts the next connection.
    void controlConnectionCloses()
    {
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
        control->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(!engine->controlConnection(), 5000);
        // Still listening; the next connection is a receiver connection.
        auto receiver = connectReceiver();
        QVERIFY(receiver);
        QTRY_COMPARE_WITH_TIMEOUT(engine->sourceExecutor().scheduledSources().size(), 1, 5000);
        // A reply with no control connection shows the error instead.
        engine->processSourceRequest(QDomElement());
        // Exactly one box is raised, and its text begins with the "Connection Error" title.
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().startsWith(QLatin1String("Connection Error: An error has occured: ")));
    }

    // The whole road of one file source with the clock already due: a block arrives, the
    // delete closes the receiver connection, exit ends the executor's thread.
    void streamingDeleteAndExit()
    {
        ManualClock clock(0);
        QCOMPARE(send(encodeControlFrame(fileRequest), 15), readyFrame);
        auto receiver = connectReceiver();
        QVERIFY(receiver);
        QTRY_COMPARE_WITH_TIMEOUT(engine->sourceExecutor().scheduledSources().size(), 1, 5000);
        // What a receiver sends is never read and changes nothing.
        receiver->write(QByteArray(64 * 1024, 'z'));
        ManualClock::value = 6000;
        send(encodeControlFrame("<begin-streaming/>"), 0);

        QByteArray bytes;
        QVector<DecodedMessage> messages;
        // Keeps appending received bytes until takeTupleMessages has decoded at least one whole
        // message. The comma expression makes all three steps run on every QTRY retry.
        QTRY_VERIFY_WITH_TIMEOUT((bytes += receiver->readAll(), takeTupleMessages(bytes, messages), !messages.isEmpty()), 5000);
        // The block holds 500 tuples although the file has two lines. Each line arrives with its
        // newline replaced by a trailing space, so "a,1\n" becomes "a,1 ".
        QCOMPARE(messages[0].tupleCount, 500);
        QCOMPARE(messages[0].tuples[0].data, QByteArray("a,1 "));
        QCOMPARE(messages[0].tuples[1].data, QByteArray("b,2 "));
        QCOMPARE(messages[0].tuples[499].timestamp, qint64(6000));

        // Deleting plan 3 removes the scheduled source and closes its receiver connection.
        send(encodeControlFrame("<delete queryPlanId='3'/>"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(receiver->state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(engine->sourceExecutor().scheduledSources().isEmpty());

        // The spy is attached before "<exit/>" is sent, so the finished signal cannot be emitted
        // before it is being watched.
        QSignalSpy finished(engine.get(), &StreamSourceEngine::finished);
        send(encodeControlFrame("<exit/>"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    }
};

QTEST_GUILESS_MAIN(tst_StreamSourceEngine)
#include "tst_streamsourceengine.moc"
