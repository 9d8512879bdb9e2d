/*
 * Runs the built source engine as a child process and drives it over loopback TCP the way a query
 * engine would. startEngine strips the display variables, passes the port and listen address
 * through the environment, and makes the temporary directory the working directory; initTestCase
 * has already put stream.txt there. queryEngineSession walks one session in order: connect the
 * control socket, send a source request and check the fixed reply, open a second connection for
 * tuple messages, begin streaming, delete the plan, send exit, then check the process's stdout and
 * stderr traces. portAlreadyBound checks the startup failure when the port is taken.
 */
#include "EngineTestSupport.h"

#include "socket/ControlFrameReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The built kestrune_source_engine, started as a query engine would meet it: headless, on a
// free loopback port, in a working directory holding a data file.
class tst_EngineProcess : public QObject
{
    Q_OBJECT

private:
    // Holds stream.txt for the whole run, so the relative filename in the source request resolves
    // inside it.
    QTemporaryDir dir;

    // Listening on port 0 lets the system pick an unused loopback port. The number is read and the
    // port is freed when probe goes out of scope. A return of 0 means no port was found, and the
    // caller's QVERIFY rejects it.
    static quint16 freePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        return probe.serverPort();
    }

    void startEngine(QProcess &engine, quint16 port)
    {
        // Removing these variables starts the engine as it would run with no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The port and listen address reach the engine only through the environment; the argument
        // list passed below is empty.
        environment.insert(QStringLiteral("KESTRUNE_PORT"), QString::number(port));
        environment.insert(QStringLiteral("KESTRUNE_LISTEN_ADDRESS"), QStringLiteral("127.0.0.1"));
        engine.setProcessEnvironment(environment);
        engine.setWorkingDirectory(dir.path());
        engine.start(QStringLiteral(KESTRUNE_SOURCE_ENGINE_PATH), QStringList());
    }

    // Splits captured output into lines and drops the empty entry left by the final newline, so
    // "x\ny\n" gives {"x", "y"} and first() and mid() see only real lines.
    static QStringList lines(const QByteArray &text)
    {
        QStringList result = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

    // Reads in 100 ms slices until bytes holds at least count bytes or timeoutMs has passed. bytes
    // can end up longer than count, and the return value says whether the target was reached.
    static bool waitForBytes(QTcpSocket &socket, QByteArray &bytes, int count, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < count && timer.elapsed() < timeoutMs) {
            socket.waitForReadyRead(100);
            bytes += socket.readAll();
        }
        return bytes.size() >= count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile data(dir.filePath(QStringLiteral("stream.txt")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("a,1\nb,2\nc,3\n");
    }

    void queryEngineSession()
    {
        const quint16 port = freePort();
        QVERIFY(port);
        QProcess engine;
        startEngine(engine, port);
        QVERIFY(engine.waitForStarted(5000));

        QTcpSocket control;
        QElapsedTimer timer;
        timer.start();
        // The engine starts listening some time after the process starts, so the connection is
        // retried every 50 ms for up to 10 s. abort resets the failed socket before each retry.
        do {
            control.connectToHost(QHostAddress::LocalHost, port);
            if (control.waitForConnected(200))
                break;
            control.abort();
            QTest::qWait(50);
        } while (timer.elapsed() < 10000);
        QCOMPARE(control.state(), QAbstractSocket::ConnectedState);

        const QByteArray request =
            "<source-request><file filename='stream.txt' queryPlanId='3' receiverOperatorId='12'/></source-request>";
        control.write(encodeControlFrame(request));
        QByteArray reply;
        // 15 is the byte length of the expected reply, and the comparison after it is exact.
        QVERIFY(waitForBytes(control, reply, 15, 10000));
        QCOMPARE(reply, QByteArray::fromHex("000d000000093c72656164792f3e0a"));

        // A second connection on the same port receives the tuple messages. It is opened before
        // begin-streaming is sent.
        QTcpSocket receiver;
        receiver.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(receiver.waitForConnected(5000));
        control.write(encodeControlFrame("<begin-streaming/>"));
        control.flush();

        // The first block is due 6 seconds after the source was made.
        QByteArray stream;
        QVector<DecodedMessage> messages;
        timer.restart();
        // takeTupleMessages moves each complete message out of stream and leaves any partial one
        // behind. A false return means the bytes could not be parsed, and it fails the test at
        // once.
        while (messages.isEmpty() && timer.elapsed() < 15000) {
            receiver.waitForReadyRead(200);
            stream += receiver.readAll();
            QVERIFY(takeTupleMessages(stream, messages));
        }
        QCOMPARE(messages.size(), 1);
        // The three-line file repeats inside the block. Index 3 is the first line again, and index
        // 499 gives 499 % 3 = 1, the second line "b,2 ".
        QCOMPARE(messages[0].tupleCount, 500);
        QCOMPARE(messages[0].tuples[0].data, QByteArray("a,1 "));
        QCOMPARE(messages[0].tuples[3].data, QByteArray("a,1 "));
        QCOMPARE(messages[0].tuples[499].data, QByteArray("b,2 "));
        QVERIFY(messages[0].sendTime >= 6000);
        QVERIFY(messages[0].tuples[0].timestamp <= messages[0].sendTime);

        // Deleting plan 3 makes the engine close the receiving connection, and the loop waits up
        // to 5 s for that.
        control.write(encodeControlFrame("<delete queryPlanId='3'/>"));
        control.flush();
        timer.restart();
        while (receiver.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < 5000)
            receiver.waitForDisconnected(100);
        QCOMPARE(receiver.state(), QAbstractSocket::UnconnectedState);

        control.write(encodeControlFrame("<exit/>"));
        control.flush();
        QVERIFY(engine.waitForFinished(10000));
        QCOMPARE(engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.exitCode(), 0);

        const QStringList out = lines(engine.readAllStandardOutput());
        QCOMPARE(out.mid(0, 4), (QStringList{"SourceScheduler::SourceScheduler()",
                                             "finish SourceScheduler::SourceScheduler()",
                                             "StreamSourceEngine::StreamSourceEngine()",
                                             "finish StreamSourceEngine::StreamSourceEngine()"}));
        QVERIFY(out.contains(QStringLiteral("queryPlanId to delete=3")));
        const QStringList err = lines(engine.readAllStandardError());
        QVERIFY(!err.isEmpty());
        QCOMPARE(err.first(), QStringLiteral("Stream Source Engine \"%1\"").arg(dir.path()));
        QVERIFY(err.filter(QStringLiteral("Finished running over a period of")).size() == 1);
    }

    // With occupant holding the port, the engine's listen fails. The process exits normally with
    // code 1, writes nothing to stdout, and puts the port number and a hint about another running
    // instance on stderr.
    void portAlreadyBound()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        QProcess engine;
        startEngine(engine, occupant.serverPort());
        QVERIFY(engine.waitForFinished(10000));
        QCOMPARE(engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.exitCode(), 1);
        QVERIFY(engine.readAllStandardOutput().isEmpty());
        const QString err = QString::fromLocal8Bit(engine.readAllStandardError());
        const QString expected = QStringLiteral("Error Listen to Port %1: ").arg(occupant.serverPort());
        QVERIFY2(err.contains(expected), qPrintable(err));
        QVERIFY(err.contains(QLatin1String(" Likely, another instance of Stream Source Engine is already running.\n")));
    }
};

QTEST_GUILESS_MAIN(tst_EngineProcess)
#include "tst_engineprocess.moc"
