// Load test of kestrune_source_engine on the loopback interface: starts the built engine on a
// free port in a temporary folder, asks it for N file sources, connects N receivers, begins
// streaming and, while the sources stream, sends slow-down requests to one source after the
// other and deletes some plans. Optionally some receivers never read (their sources replay
// long lines, so the connection fills at once and every block costs the engine its socket
// wait). At the end it prints, per source and in total, the blocks that arrived and their
// lateness, the engine's processor time and peak memory, and how long the engine took to
// answer each kind of control request.
//
// With --stalled-feed one more source is a web source whose feed server accepts the request
// and never answers.
//
//   kestrune_load_test [--sources N] [--seconds S] [--stalled K] [--stalled-feed]
//                      [--engine PATH] [--csv FILE]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include "../common/ProcessStats.h"
#include "common/EngineSettings.h"
#include "socket/ControlFrameReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using EngineSettings::replayIntervalMs;
using EngineSettings::slowDownStepMs;

// Started at the top of main; all arrival, request and answer times are milliseconds on this
// clock.
QElapsedTimer wallClock;

// Port 0 yields a system-chosen free port; the probe closes when it goes out of scope, leaving the
// port for the engine.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One block as parsed from a receiver stream: the 8-byte send time at offset 4 and the 4-byte
// tuple count at offset 12 of its header.
struct Block
{
    qint64 arrivedMs;  // load-test clock
    qint64 sendTime;   // engine process clock
    int tuples;
};

// Everything measured for one plan; plan is index + 1 and matches both the queryPlanId and the
// streamN.txt file.
struct Source
{
    int plan = 0;
    bool stalled = false;
    bool deleted = false;
    int slowDowns = 0;             // requests sent for this source
    // Starts with one entry at the request, then gains one per block, so it holds blocks.size() +
    // 1 values.
    std::vector<int> intervalAt;   // expected interval after each block (slow-downs counted)
    std::vector<Block> blocks;
    std::unique_ptr<QTcpSocket> socket;
    // Bytes received that do not yet make a whole block.
    QByteArray buffer;
    bool closedByEngine = false;
};

// A request already sent and waiting for the engine's matching output line; sentMs is on
// wallClock.
struct Pending
{
    qint64 sentMs;
    QString kind;
};

// Collects samples; every summary of an empty set is 0.
struct Stats
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    // Nearest rank after an in-place sort. With 5 values, p = 0.99 gives 0.99 × 4 + 0.5 = 4.46, so
    // index 4; p = 0.5 gives 2.5, so index 2.
    double pct(double p)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[size_t(std::min<double>(values.size() - 1, p * (values.size() - 1) + 0.5))];
    }
    double max() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double mean()
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / values.size();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"sources", "file sources and receivers", "N", "100"});
    parser.addOption({"seconds", "streaming time", "S", "60"});
    parser.addOption({"stalled", "receivers that never read", "K", "0"});
    parser.addOption({"engine", "kestrune_source_engine program", "PATH", KESTRUNE_SOURCE_ENGINE});
    parser.addOption({"csv", "per-source figures to this file", "FILE"});
    parser.addOption({"stalled-feed", "add a web source whose feed server never answers"});
    parser.process(app);
    const int sourceCount = parser.value("sources").toInt();
    const int seconds = parser.value("seconds").toInt();
    const int stalledCount = parser.value("stalled").toInt();
    wallClock.start();

    QTemporaryDir dir;
    for (int i = 0; i < sourceCount; ++i) {
        QFile data(dir.filePath(QStringLiteral("stream%1.txt").arg(i + 1)));
        data.open(QIODevice::WriteOnly);
        // The last K files belong to stalled receivers and hold 200 lines of 64 KiB each; the
        // others get 2000 short comma-separated lines.
        const bool stalled = i >= sourceCount - stalledCount;
        for (int line = 0; line < (stalled ? 200 : 2000); ++line) {
            if (stalled)
                data.write(QByteArray(64 * 1024, 'x') + '\n');
            else
                data.write(QStringLiteral("2026-01-%1,%2.%3,%4\n").arg(line % 28 + 1).arg(100 + i).arg(line % 100, 2, 10, QLatin1Char('0')).arg(line * 7).toLatin1());
        }
    }

    // A feed server that takes every connection and never answers.
    QTcpServer silentFeedServer;
    // Accepted feed connections are kept here and never read or written, so a request to the feed
    // hangs.
    std::vector<QTcpSocket *> silentConnections;
    const bool stalledFeed = parser.isSet("stalled-feed");
    QString feedAddress;
    if (stalledFeed) {
        silentFeedServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&silentFeedServer, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = silentFeedServer.nextPendingConnection())
                silentConnections.push_back(socket);
        });
        // The engine's data/source.config and data/schemas/feed.txt are written under the
        // temporary folder, which is its working directory.
        feedAddress = QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(silentFeedServer.serverPort());
        QDir(dir.path()).mkpath(QStringLiteral("data/schemas"));
        QFile config(dir.filePath(QStringLiteral("data/source.config")));
        config.open(QIODevice::WriteOnly);
        config.write("feed url=" + feedAddress.toLatin1() + " schema=feed.txt\n");
        QFile schema(dir.filePath(QStringLiteral("data/schemas/feed.txt")));
        schema.open(QIODevice::WriteOnly);
        schema.write("query;=doc($myDoc)//a/string()\nnormalization;=0 10\n");
    }

    const quint16 port = freePort();
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The engine gets the port and loopback address through its environment; the display variables
    // are removed so it does not see the caller's display session.
    environment.insert("KESTRUNE_PORT", QString::number(port));
    environment.insert("KESTRUNE_LISTEN_ADDRESS", "127.0.0.1");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    engine.setProcessEnvironment(environment);
    engine.setWorkingDirectory(dir.path());
    engine.setStandardErrorFile(QProcess::nullDevice());
    engine.start(parser.value("engine"), QStringList());
    if (!engine.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(parser.value("engine")));
        return 2;
    }

    // Engine lines that answer requests without a reply frame.
    QHash<QString, std::vector<Pending>> pending;
    QHash<QString, Stats> answerMs;
    QByteArray engineOutput;
    int addedSources = 0;
    // Splits the engine's standard output into lines; a partial last line stays in engineOutput
    // until the rest arrives.
    QObject::connect(&engine, &QProcess::readyReadStandardOutput, [&] {
        engineOutput += engine.readAllStandardOutput();
        int end;
        while ((end = engineOutput.indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(engineOutput.left(end));
            engineOutput.remove(0, end + 1);
            QString key;
            // Counted so the source loop can tell when the engine has taken the receiver
            // connection.
            if (line == QLatin1String("added a source"))
                ++addedSources;
            // A slow-down line yields "slow-down <id>", where id is the text after queryId= up to
            // the next comma; a delete line yields "delete <id>".
            if (line.startsWith("SLOW DOWN "))
                key = "slow-down " + line.section("queryId=", 1).section(',', 0, 0);
            else if (line.startsWith("queryPlanId to delete="))
                key = "delete " + line.section('=', 1);
            auto found = pending.find(key);
            if (!key.isEmpty() && found != pending.end() && !found->empty()) {
                const Pending request = found->front();
                found->erase(found->begin());
                // The oldest pending request under the key is the one answered, so the time runs
                // from the first unanswered send.
                answerMs[request.kind].add(wallClock.elapsed() - request.sentMs);
            }
        }
    });

    QTcpSocket control;
    // Up to 100 tries, each waiting 100 ms to connect, then aborting and pausing 50 ms.
    for (int attempt = 0; attempt < 100 && control.state() != QAbstractSocket::ConnectedState; ++attempt) {
        control.connectToHost(QHostAddress::LocalHost, port);
        if (!control.waitForConnected(100)) {
            control.abort();
            QThread::msleep(50);
        }
    }
    if (control.state() != QAbstractSocket::ConnectedState) {
        std::fprintf(stderr, "no control connection on port %u\n", port);
        return 2;
    }

    std::vector<Source> sources;
    sources.resize(size_t(sourceCount)); // never again: the receivers hold references
    // Accumulates until at least 14 bytes arrive or 30 s pass without data; callers only look for
    // "ready" in it.
    auto readReply = [&]() {
        QByteArray reply;
        while (reply.size() < 14 && control.waitForReadyRead(30000))
            reply += control.readAll();
        return reply;
    };
    // Sources are requested one at a time: request, reply, receiver connection, then a wait for
    // the engine's "added a source" line.
    for (int i = 0; i < sourceCount; ++i) {
        Source &source = sources[size_t(i)];
        source.plan = i + 1;
        source.stalled = i >= sourceCount - stalledCount;
        source.intervalAt.push_back(replayIntervalMs);
        // The answer time of a source request runs from this write to a reply containing "ready".
        const qint64 sent = wallClock.elapsed();
        control.write(encodeControlFrame(QStringLiteral("<source-request><file filename='stream%1.txt' queryPlanId='%1' "
                                                  "receiverOperatorId='1'/></source-request>")
                                       .arg(i + 1)
                                       .toLatin1()));
        if (!readReply().contains("ready")) {
            std::fprintf(stderr, "source %d refused\n", i + 1);
            return 2;
        }
        answerMs["source-request"].add(wallClock.elapsed() - sent);
        source.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = source.socket.get();
        // A one-byte read buffer and no readyRead handler mean almost nothing is taken off the
        // connection, so the engine's sends to it fill it up.
        if (source.stalled)
            socket->setReadBufferSize(1);
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->waitForConnected(10000);
        if (!source.stalled) {
            QObject::connect(socket, &QIODevice::readyRead, [&source] {
                source.buffer += source.socket->readAll();
                // Each frame starts with a 4-byte big-endian length of what follows it. A block is
                // taken only once the 16-byte header and all the length bytes are here; for
                // example, length 100 needs 104 bytes buffered.
                while (source.buffer.size() >= 16) {
                    const qint32 length = qFromBigEndian<qint32>(source.buffer.constData());
                    if (source.buffer.size() < 4 + length)
                        break;
                    source.blocks.push_back({wallClock.elapsed(), qFromBigEndian<qint64>(source.buffer.constData() + 4),
                                             qFromBigEndian<qint32>(source.buffer.constData() + 12)});
                    // Records the interval that applies after this block, counting the slow-downs
                    // sent so far.
                    source.intervalAt.push_back(replayIntervalMs + slowDownStepMs * source.slowDowns);
                    source.buffer.remove(0, 4 + length);
                }
            });
        }
        // Set if the engine closes this receiver; it is not printed.
        QObject::connect(socket, &QAbstractSocket::disconnected, [&source] { source.closedByEngine = true; });
        // The engine pairs the next accepted connection with this source: wait until it has
        // before the next request.
        QElapsedTimer adopted;
        adopted.start();
        // engine.waitForReadyRead plus processEvents lets the standard output handler above run
        // and count the line; after 10 s the loop goes on regardless.
        while (addedSources <= i && adopted.elapsed() < 10000) {
            engine.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
    }
    QTcpSocket feedReceiver;
    // Plan 30000 asks for the web source; its reply is read but not checked.
    if (stalledFeed) {
        control.write(encodeControlFrame("<source-request><url address='" + feedAddress.toLatin1()
                                   + "' queryPlanId='30000' receiverOperatorId='1'/></source-request>"));
        readReply();
        feedReceiver.connectToHost(QHostAddress::LocalHost, port);
        feedReceiver.waitForConnected(10000);
    }
    // Processor time is counted from here, just before streaming begins.
    const qint64 ticksAtBegin = ProcessStats::cpuTicks(engine.processId());
    const qint64 streamingStarted = wallClock.elapsed();
    control.write(encodeControlFrame("<begin-streaming/>"));

    // While streaming: a slow-down every 200 ms, one source after the other; at two thirds
    // of the time, the last tenth of the plans (not the stalled ones) are deleted.
    int nextSlowDown = 0;
    QTimer slowDowns;
    QObject::connect(&slowDowns, &QTimer::timeout, [&] {
        // Round-robin: tick n goes to source n mod N. A deleted source's turn passes without a
        // request, while stalled ones still get theirs.
        Source &source = sources[size_t(nextSlowDown++ % sourceCount)];
        if (source.deleted)
            return;
        ++source.slowDowns;
        // Queued before the write so that the answer line can find it.
        pending["slow-down " + QString::number(source.plan)].push_back({wallClock.elapsed(), "slow-down"});
        control.write(encodeControlFrame(QStringLiteral("<slow-down-an-operator queryPlanId='%1' receiverOperatorId='1'/>")
                                       .arg(source.plan)
                                       .toLatin1()));
    });
    slowDowns.start(200);
    // At two thirds of the run, e.g. 40 s of 60. With N = 100 and K = 0, first is 90, so plans 91
    // to 100 are deleted.
    QTimer::singleShot(seconds * 2000 / 3, [&] {
        const int first = std::max(0, sourceCount - stalledCount - sourceCount / 10);
        for (int i = first; i < sourceCount - stalledCount; ++i) {
            sources[size_t(i)].deleted = true;
            pending["delete " + QString::number(sources[size_t(i)].plan)].push_back({wallClock.elapsed(), "delete"});
            control.write(encodeControlFrame(QStringLiteral("<delete queryPlanId='%1'/>").arg(sources[size_t(i)].plan).toLatin1()));
        }
    });
    // app.exec runs all the handlers above until this timer quits it after S seconds.
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    slowDowns.stop();

    // Streaming time runs from the begin-streaming write to the end of the event loop.
    const qint64 streamedMs = wallClock.elapsed() - streamingStarted;
    const qint64 cpuTicks = ProcessStats::cpuTicks(engine.processId()) - ticksAtBegin;
    const qint64 peakKb = ProcessStats::statusKb(engine.processId(), "VmHWM:");
    // Ticks over the tick rate over the streamed seconds. For example, 300 ticks at 100 per second
    // over 60 s give 3 s, which is 5 %.
    const double cpuPercent = 100.0 * double(cpuTicks) / double(sysconf(_SC_CLK_TCK)) / (double(streamedMs) / 1000.0);

    control.write(encodeControlFrame("<exit/>"));
    control.flush();
    // Allows up to 40 s for the engine to end after "exit"; the result is printed as yes or no.
    const bool exited = engine.waitForFinished(40000);

    // Lateness of block k against the interval in force: the engine's own send times, and
    // the arrival times here.
    Stats lateSend, lateArrival;
    int blocksTotal = 0;
    int tuplesTotal = 0;
    int missing = 0;
    QFile csv(parser.value("csv"));
    // The CSV is written only when --csv names a file that opens.
    const bool writeCsv = !parser.value("csv").isEmpty() && csv.open(QIODevice::WriteOnly);
    if (writeCsv)
        csv.write("plan,stalled,deleted,blocks,expected_blocks,max_late_send_ms,max_late_arrival_ms\n");
    for (Source &source : sources) {
        double worstSend = 0, worstArrival = 0;
        // Starts at k = 1 because each lateness compares a block with its predecessor, so a source
        // with fewer than two blocks adds no samples.
        for (size_t k = 1; k < source.blocks.size(); ++k) {
            // The interval in force when block k was sent: slow-downs up to its arrival.
            const double interval = source.intervalAt[k + 1];
            // intervalAt[k + 1] is the value pushed when block k arrived; a positive result means
            // the gap exceeded that interval.
            const double sendLate = double(source.blocks[k].sendTime - source.blocks[k - 1].sendTime) - interval;
            const double arrivalLate = double(source.blocks[k].arrivedMs - source.blocks[k - 1].arrivedMs) - interval;
            lateSend.add(sendLate);
            lateArrival.add(arrivalLate);
            worstSend = std::max(worstSend, sendLate);
            worstArrival = std::max(worstArrival, arrivalLate);
        }
        blocksTotal += int(source.blocks.size());
        for (const Block &block : source.blocks)
            tuplesTotal += block.tuples;
        // Blocks due while the source lived (the first comes one interval after its request).
        const double livedMs = source.deleted ? seconds * 2000.0 / 3 : double(streamedMs);
        // Uses the interval after all slow-downs. For example, 60,000 ms lived at an interval
        // grown to 1,200 ms gives 50 due; stalled receivers are expected to get none.
        const int expected = source.stalled ? 0 : int(livedMs / (replayIntervalMs + slowDownStepMs * source.slowDowns));
        // One block short is tolerated, so a source counts only when it is two or more short.
        if (!source.stalled && int(source.blocks.size()) + 1 < expected)
            ++missing;
        if (writeCsv)
            csv.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n").arg(source.plan).arg(source.stalled).arg(source.deleted)
                          .arg(source.blocks.size()).arg(expected).arg(worstSend).arg(worstArrival).toLatin1());
    }

    std::printf("sources %d (stalled receivers %d%s), streamed %.1f s\n", sourceCount, stalledCount,
                stalledFeed ? ", one web source whose feed server never answers" : "", streamedMs / 1000.0);
    std::printf("blocks received %d, tuples %d, sources short of blocks %d\n", blocksTotal, tuplesTotal, missing);
    // The mean uses all samples; p50 and p99 come from Stats::pct's nearest rank.
    std::printf("lateness vs interval, engine send time: mean %.1f ms, p50 %.0f, p99 %.0f, max %.0f ms\n",
                lateSend.mean(), lateSend.pct(0.5), lateSend.pct(0.99), lateSend.max());
    std::printf("lateness vs interval, arrival:          mean %.1f ms, p50 %.0f, p99 %.0f, max %.0f ms\n",
                lateArrival.mean(), lateArrival.pct(0.5), lateArrival.pct(0.99), lateArrival.max());
    std::printf("engine cpu %.1f %% of one core while streaming, peak memory %lld MB\n", cpuPercent, peakKb / 1024);
    // One line per request kind that got at least one answer: source-request, slow-down or delete.
    for (auto it = answerMs.begin(); it != answerMs.end(); ++it) {
        std::printf("answer time %-15s n=%4zu  p50 %.0f ms  p99 %.0f ms  max %.0f ms\n", qPrintable(it.key()),
                    it->values.size(), it->pct(0.5), it->pct(0.99), it->max());
    }
    // The count sums the entries left in every pending queue after the run.
    std::printf("slow-down requests without an answer %d, engine exited on \"exit\": %s (status %d)\n",
                [&] { int n = 0; for (const auto &p : pending) n += int(p.size()); return n; }(),
                exited ? "yes" : "no", engine.exitCode());
    return 0;
}
