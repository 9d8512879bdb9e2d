// Starts the built kestrune_source_engine on a free loopback port, asks it for one file source
// at the default pace, drains the receiver connection for a while (60 s unless a number of
// seconds is given), then reports the engine's user + system time over that period from
// /proc/<pid>/stat, and ends it with "exit".
#include "socket/ControlFrameReader.h"
#include "../common/ProcessStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

namespace {

// Prints the reason to standard error and gives main its exit status of 1.
int fail(const char *what)
{
    std::fprintf(stderr, "engine_cpu_use: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // QByteArray::toInt yields 0 for text that is not a number, which makes the measuring loop end
    // at once.
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;

    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("stream.txt")));
    if (!data.open(QIODevice::WriteOnly))
        return fail("cannot write the data file");
    // 2000 short comma-separated lines go into the temporary folder that becomes the engine's
    // working directory; the request below names only the bare file name.
    for (int i = 0; i < 2000; ++i)
        data.write(QByteArray::number(i) + ",0.125,0.250,0.375,0.500\n");
    data.close();

    // Listening on port 0 yields a free port; the probe closes at once so the engine can bind it,
    // and the port reaches the engine through KESTRUNE_PORT.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUNE_PORT"), QString::number(port));
    engine.setProcessEnvironment(environment);
    engine.setWorkingDirectory(dir.path());
    engine.setStandardOutputFile(QProcess::nullDevice());
    engine.setStandardErrorFile(QProcess::nullDevice());
    engine.start(QStringLiteral(KESTRUNE_SOURCE_ENGINE_PATH), QStringList());
    if (!engine.waitForStarted(5000))
        return fail("the engine did not start");

    QTcpSocket control;
    QElapsedTimer wait;
    wait.start();
    // The engine may not listen yet: each try waits 200 ms, then aborts and pauses 50 ms, for up
    // to 10 s in all.
    do {
        control.connectToHost(QHostAddress::LocalHost, port);
        if (control.waitForConnected(200))
            break;
        control.abort();
        usleep(50000);
    } while (wait.elapsed() < 10000);
    if (control.state() != QAbstractSocket::ConnectedState)
        return fail("cannot connect to the engine");

    control.write(encodeControlFrame(
        "<source-request><file filename='stream.txt' queryPlanId='1' receiverOperatorId='1'/></source-request>"));
    QByteArray reply;
    // Collects the reply until at least 15 bytes have come or 5 s pass without data, then only
    // looks for "ready" in it.
    while (reply.size() < 15 && control.waitForReadyRead(5000))
        reply += control.readAll();
    if (!reply.contains("ready"))
        return fail("the source request failed");
    QTcpSocket receiver;
    // The receiver connection is opened after the source is ready and before streaming begins.
    receiver.connectToHost(QHostAddress::LocalHost, port);
    if (!receiver.waitForConnected(5000))
        return fail("cannot open the receiver connection");
    control.write(encodeControlFrame("<begin-streaming/>"));
    control.waitForBytesWritten(5000);

    const qint64 ticksBefore = ProcessStats::cpuTicks(engine.processId());
    QElapsedTimer period;
    period.start();
    qint64 received = 0;
    // Reading everything keeps the engine's sends from stalling on a full connection, and the 200
    // ms wait bounds how far the period can overrun.
    while (period.elapsed() < seconds * 1000LL) {
        if (receiver.waitForReadyRead(200))
            received += receiver.readAll().size();
    }
    const qint64 ticksAfter = ProcessStats::cpuTicks(engine.processId());
    const double elapsedSeconds = period.elapsed() / 1000.0;

    control.write(encodeControlFrame("<exit/>"));
    control.waitForBytesWritten(5000);
    engine.waitForFinished(10000);

    // Ticks over the clock-tick rate give seconds. For example, 120 ticks at 100 per second over
    // 60 s give 1.2 s, which is 2 % of one core.
    const double cpuSeconds = double(ticksAfter - ticksBefore) / double(sysconf(_SC_CLK_TCK));
    std::printf("replayed for %.1f s, %lld bytes received, engine CPU (user+system) %.2f s = %.2f %% of one core\n",
                elapsedSeconds, received, cpuSeconds, 100.0 * cpuSeconds / elapsedSeconds);
    return 0;
}
