/*
 * Acts as the query engine of the demo towards a source engine reached over TCP: it loads the
 * plans, asks for one source per plan on a control connection, opens a receiver connection per
 * accepted source and prints a live view of what arrives. run does the set-up with blocking waits
 * and no event loop, then starts the timers and enters the local loop, after which tuple data, the
 * view and the duration timer are driven by signals. finish is the one exit path: it ends the
 * loop, sends exit, prints a summary and stops any feed server started on the way. The stopping
 * flag is shared by all of them so set-up waits and disconnect handlers notice a stop.
 */
#include "StandInQueryEngine.h"

#include "StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>


namespace {

const char *kindName(PlannedSourceRequest::Kind kind)
{
    return kind == PlannedSourceRequest::Kind::File ? "file" : "url";
}

// The newest tuple as one printable line: control bytes shown as '.', long tuples cut.
QString printableTuple(const QByteArray &data, bool isNull)
{
    constexpr int maxShown = 60;
    if (isNull)
        return QStringLiteral("(null tuple)");
    // Example: a 70-byte tuple shows its first 60 bytes and ends in ...", and a tab inside it
    // shows as '.'.
    QByteArray shown = data.left(maxShown);
    for (char &c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '.';
    }
    return QLatin1Char('"') + QString::fromLatin1(shown) + (data.size() > maxShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

bool isLoopbackHost(const QString &host)
{
    // Only the literal name localhost counts; any other host name fails to parse as an address, is
    // treated as not loopback, and gets no feed server.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

StandInQueryEngine::StandInQueryEngine(const QueryEngineSettings &settings, QObject *parent)
    : QObject(parent)
    , settings(settings)
    , out(stdout)
{
    viewTimer.setInterval(settings.viewPeriodMs);
    connect(&viewTimer, &QTimer::timeout, this, &StandInQueryEngine::printView);
    durationTimer.setSingleShot(true);
    // Finishing with exitStatus keeps a 1 set by earlier problems instead of reporting success.
    connect(&durationTimer, &QTimer::timeout, this, [this] {
        out << "the run time of " << this->settings.durationMs / 1000.0 << " s is over" << Qt::endl;
        finish(exitStatus);
    });
}

StandInQueryEngine::~StandInQueryEngine()
{
    // stopFeedServer returns at once when no process is held, so this adds nothing after finish
    // has already stopped it.
    stopFeedServer();
}

bool StandInQueryEngine::stopRequested() const
{
    // StopSignals::stopRequested is consulted too, so a signal can end the blocking set-up waits,
    // which run no event loop.
    return stopping || StopSignals::stopRequested();
}

void StandInQueryEngine::stop()
{
    // Before the loop runs, the flag is all that can be set; run checks it after the set-up steps
    // and finishes there.
    if (loop.isRunning()) {
        out << "stop requested" << Qt::endl;
        finish(exitStatus);
    } else {
        stopping = true; // the set-up waits look at this between their slices
    }
}

int StandInQueryEngine::run()
{
    // clock is the time base for the view rates and the per-message delay.
    clock.start();
    const QString directory = QDir(settings.directory).absolutePath();
    out << "kestrune_query_engine (stand-in) in " << directory << Qt::endl;

    QStringList problems;
    const QVector<QueryPlan> plans = loadQueryPlans(settings.directory, &problems);
    for (const QString &problem : problems)
        out << "warning: " << problem << Qt::endl;
    // Problems make the exit status 1 without ending the run; the readable plans still go ahead.
    if (!problems.isEmpty())
        exitStatus = 1;
    if (plans.isEmpty()) {
        out << "no query plan to run: save one with the launcher (it lists them in demo.qe_config)" << Qt::endl;
        return exitStatus;
    }

    QFile feedFile(QDir(settings.directory).filePath(settings.feedAddressFile));
    if (feedFile.open(QIODevice::ReadOnly))
        feedAddresses = parseFeedAddresses(feedFile.readAll());

    for (const QueryPlan &plan : plans) {
        // Each PlanStream lives in its own heap object, so the addresses the receiver handlers
        // capture stay valid.
        auto stream = std::make_unique<PlanStream>();
        stream->plan = plan;
        stream->request = sourceRequestFor(plan.source, feedAddresses);
        out << "plan " << plan.queryPlanId << " " << plan.name << ": " << kindName(stream->request.kind)
            << " source " << stream->request.target << Qt::endl;
        streams.push_back(std::move(stream));
    }

    // Feed servers are started before any source request, so a loopback feed address already
    // answers when the source engine is asked for it.
    ensureFeedServers();

    // Without the control connection nothing can be requested, so a feed server started just above
    // is stopped before returning 1.
    if (!connectControl()) {
        stopFeedServer();
        return 1;
    }

    int receiving = 0;
    // Requests go out one plan at a time in library order; a refused plan sets status 1 while the
    // rest continue.
    for (auto &stream : streams) {
        if (stopRequested())
            break;
        if (requestSource(*stream))
            ++receiving;
        else
            exitStatus = 1;
    }

    // finish runs before the loop exists here, so run returns the status itself.
    if (stopRequested()) {
        finish(exitStatus);
        return exitStatus;
    }
    if (receiving == 0) {
        out << "no source could be started" << Qt::endl;
        finish(1);
        return 1;
    }

    sendControl(ControlFrame::beginStreaming());
    out << "begin-streaming sent; " << receiving << " of " << streams.size() << " plans receive tuples" << Qt::endl;
    // Rates in the view count from this moment, not from program start.
    streamingStartMs = clock.elapsed();
    lastViewMs = streamingStartMs;
    viewTimer.start();
    if (settings.durationMs > 0)
        durationTimer.start(settings.durationMs);
    // Connected only now: during set-up a lost control connection shows as a failed send or an
    // empty reply. The stopping check keeps the disconnect that finish causes from turning into
    // status 1.
    connect(control, &QTcpSocket::disconnected, this, [this] {
        if (!stopping) {
            out << "the source engine closed the control connection" << Qt::endl;
            finish(1);
        }
    });
    return loop.exec();
}

bool StandInQueryEngine::ensureFeedServers()
{
    // Distinct loopback host:port of every web feed the plans ask for.
    QSet<QString> seen;
    bool allServed = true;
    for (const auto &stream : streams) {
        if (stream->request.kind != PlannedSourceRequest::Kind::Url)
            continue;
        const QUrl url(stream->request.target);
        const QString host = url.host();
        const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
        const QString key = host + QLatin1Char(':') + QString::number(port);
        if (seen.contains(key) || !isLoopbackHost(host))
            continue;
        seen.insert(key);
        QTcpSocket probe;
        probe.connectToHost(host, quint16(port));
        // A connection within one second means something already listens there, whatever it
        // serves.
        if (probe.waitForConnected(1000)) {
            out << "feed server at " << key << " is running" << Qt::endl;
            continue;
        }
        // At most one feed server process is held; further loopback ports without a server only
        // get a warning.
        if (feedServer) {
            out << "warning: nothing serves the feeds at " << key << " (one feed server is started at most)" << Qt::endl;
            allServed = false;
            continue;
        }
        allServed = startFeedServer(host, quint16(port)) && allServed;
    }
    return allServed;
}

QString StandInQueryEngine::findFeedServerProgram() const
{
    // An explicit program is returned as given, unchecked; a bad path shows up as a start failure
    // in startFeedServer.
    if (!settings.feedServerProgram.isEmpty())
        return settings.feedServerProgram;
    const QString name = QStringLiteral("kestrune_feed_server");
    const QString here = QCoreApplication::applicationDirPath();
    // Tried in order: beside the demo directory, in the sibling of this program's directory, then
    // next to this program; the first executable file is used.
    const QStringList candidates = {
        QDir(settings.directory).filePath(QStringLiteral("../kestrune_gen_engine/") + name),
        here + QStringLiteral("/../kestrune_gen_engine/") + name,
        here + QLatin1Char('/') + name,
    };
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

bool StandInQueryEngine::startFeedServer(const QString &host, quint16 port)
{
    const QString program = findFeedServerProgram();
    if (program.isEmpty()) {
        out << "warning: no feed server program found (set KESTRUNE_FEED_SERVER); web feeds at "
            << host << ":" << port << " will fail" << Qt::endl;
        return false;
    }
    const QFileInfo info(program);
    feedServer = new QProcess(this);
    feedServer->setProgram(info.absoluteFilePath());
    // It ends with this process even when this process is killed.
    feedServer->setArguments({QStringLiteral("--stop-with-parent")});
    feedServer->setWorkingDirectory(info.absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The server reads this variable in its main, so it listens on the port the feed address
    // names.
    environment.insert(QStringLiteral("KESTRUNE_FEED_PORT"), QString::number(port));
    feedServer->setProcessEnvironment(environment);
    const QString logFile = info.absolutePath() + QStringLiteral("/kestrune_feed_server.log");
    // Both output streams append to one log beside the program, keeping lines of earlier runs.
    feedServer->setStandardOutputFile(logFile, QIODevice::Append);
    feedServer->setStandardErrorFile(logFile, QIODevice::Append);
    feedServer->setStandardInputFile(QProcess::nullDevice());
    feedServer->start();
    if (!feedServer->waitForStarted(settings.feedServerStartTimeoutMs)) {
        out << "warning: cannot start the feed server " << program << ": " << feedServer->errorString() << Qt::endl;
        // Clearing the pointer lets a later loopback port in ensureFeedServers try a start again.
        delete feedServer;
        feedServer = nullptr;
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls until the port accepts, the start timeout passes, a stop is requested or the process
    // exits; each round is a connect try of up to 500 ms and a 100 ms pause.
    while (!waited.hasExpired(settings.feedServerStartTimeoutMs) && !stopRequested()
           && feedServer->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(host, port);
        if (probe.waitForConnected(500)) {
            out << "started the feed server " << program << " on " << host << ":" << port
                << " (log: " << logFile << ")" << Qt::endl;
            return true;
        }
        waitWithoutEventLoop(100);
    }
    // The process stays in feedServer on this path, so stopFeedServer ends it later.
    out << "warning: the feed server did not come up on " << host << ":" << port << " (see " << logFile << ")" << Qt::endl;
    return false;
}

void StandInQueryEngine::stopFeedServer()
{
    if (!feedServer)
        return;
    // terminate sends SIGTERM on Unix, which the server handles through its stop signals; kill
    // follows only if it has not ended within the stop timeout.
    if (feedServer->state() != QProcess::NotRunning) {
        feedServer->terminate();
        if (!feedServer->waitForFinished(settings.feedServerStopTimeoutMs)) {
            feedServer->kill();
            feedServer->waitForFinished(settings.feedServerStopTimeoutMs);
        }
    }
    // A process ended by kill reports a crash exit and is logged as crashed.
    const bool clean = feedServer->exitStatus() == QProcess::NormalExit;
    out << "feed server stopped (exit status " << (clean ? QString::number(feedServer->exitCode()) : QStringLiteral("crashed"))
        << ")" << Qt::endl;
    delete feedServer;
    feedServer = nullptr;
}

bool StandInQueryEngine::waitWithoutEventLoop(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(ms)) {
        if (stopRequested())
            return false;
        // Sleeps in slices of at most 20 ms so a stop is seen quickly; the +1 sizes the last slice
        // to the remainder, e.g. 50 ms gives 20, 20 and about 11.
        QThread::msleep(quint64(qMin<qint64>(20, ms - waited.elapsed() + 1)));
    }
    return true;
}

bool StandInQueryEngine::connectControl()
{
    // The engine takes the first connection it accepts as its control connection, so this
    // never probes the port with a connection it would throw away.
    QElapsedTimer waited;
    waited.start();
    QString lastError;
    while (!stopRequested()) {
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(settings.engineHost, settings.enginePort);
        // Each try waits the larger of one second and connectRetryMs, then pauses connectRetryMs,
        // until engineConnectTimeoutMs has passed since the first try.
        if (socket->waitForConnected(qMax(settings.connectRetryMs, 1000))) {
            control = socket;
            out << "control connection to " << settings.engineHost << ":" << settings.enginePort << " open" << Qt::endl;
            return true;
        }
        lastError = socket->errorString();
        delete socket;
        if (waited.hasExpired(settings.engineConnectTimeoutMs))
            break;
        waitWithoutEventLoop(settings.connectRetryMs);
    }
    out << "cannot reach the source engine at " << settings.engineHost << ":" << settings.enginePort << ": "
        << (lastError.isEmpty() ? QStringLiteral("stopped") : lastError) << Qt::endl;
    return false;
}

bool StandInQueryEngine::sendControl(const QByteArray &xmlText)
{
    const QByteArray frame = ControlFrame::encode(xmlText);
    // encode gives a null array for texts over 65531 bytes; this is checked before the connection
    // state.
    if (frame.isNull()) {
        out << "a control message of " << xmlText.size() << " bytes does not fit in a frame; not sent" << Qt::endl;
        return false;
    }
    if (!control || control->state() != QAbstractSocket::ConnectedState)
        return false;
    control->write(frame);
    // Success is the bytes leaving within replyTimeoutMs, or nothing left buffered when they went
    // out before the wait began.
    return control->waitForBytesWritten(settings.replyTimeoutMs) || control->bytesToWrite() == 0;
}

QString StandInQueryEngine::waitForReply(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (control && !stopRequested()) {
        QByteArray xmlText;
        // Buffered frames are examined before any wait, so several replies arriving in one read
        // come back one per call.
        switch (replies.next(&xmlText)) {
        case ControlFrameReader::Status::Frame:
            return ControlFrame::documentElementName(xmlText);
        case ControlFrameReader::Status::Bad:
            // The reader stays bad, so every later reply on this connection is empty too.
            out << "malformed reply from the source engine: " << replies.errorString() << Qt::endl;
            return QString();
        case ControlFrameReader::Status::Incomplete:
            break;
        }
        // An empty name comes back on timeout, closed connection, stop or a null control socket;
        // callers treat it as no answer.
        if (waited.hasExpired(timeoutMs) || control->state() != QAbstractSocket::ConnectedState)
            break;
        // Waits in 100 ms slices so the timeout and a stop are checked between them.
        if (control->waitForReadyRead(100))
            replies.append(control->readAll());
    }
    return QString();
}

bool StandInQueryEngine::requestSource(PlanStream &stream)
{
    const QueryPlan &plan = stream.plan;
    // The receiver operator id is 1 for every plan.
    const QByteArray request = stream.request.kind == PlannedSourceRequest::Kind::File
        ? ControlFrame::fileSourceRequest(stream.request.target, plan.queryPlanId, 1)
        : ControlFrame::urlSourceRequest(stream.request.target, plan.queryPlanId, 1);

    QString reply;
    // At most two tries: the second, after failRetryDelayMs, follows only a "fail"; an empty reply
    // or any other tag ends the loop.
    for (int attempt = 0; attempt < 2 && !stopRequested(); ++attempt) {
        if (attempt > 0 && !waitWithoutEventLoop(settings.failRetryDelayMs))
            break;
        if (!sendControl(request)) {
            out << "plan " << plan.queryPlanId << ": cannot send the source request" << Qt::endl;
            return false;
        }
        reply = waitForReply(settings.replyTimeoutMs);
        if (reply != QLatin1String("fail"))
            break;
    }
    if (reply != QLatin1String("ready")) {
        out << "plan " << plan.queryPlanId << " " << plan.name << ": the source engine answered "
            << (reply.isEmpty() ? QStringLiteral("nothing") : QLatin1Char('"') + reply + QLatin1Char('"'))
            << " to the " << kindName(stream.request.kind) << " request for " << stream.request.target << Qt::endl;
        return false;
    }

    // The receiver is a second connection to the same host and port as the control connection.
    auto *socket = new QTcpSocket(this);
    socket->connectToHost(settings.engineHost, settings.enginePort);
    if (!socket->waitForConnected(settings.replyTimeoutMs)) {
        out << "plan " << plan.queryPlanId << ": cannot open the receiver connection: " << socket->errorString() << Qt::endl;
        delete socket;
        return false;
    }
    stream.receiver = socket;
    PlanStream *streamPointer = &stream;
    connect(socket, &QTcpSocket::readyRead, this, [this, streamPointer] { readReceiver(streamPointer); });
    connect(socket, &QTcpSocket::disconnected, this, [this, streamPointer] {
        // closed only marks the view line; the counts gathered so far stay.
        streamPointer->closed = true;
        if (!stopping)
            out << "plan " << streamPointer->plan.queryPlanId << ": the source engine closed the receiver connection" << Qt::endl;
    });
    out << "plan " << plan.queryPlanId << " " << plan.name << ": ready, receiver connection open" << Qt::endl;
    // The engine pairs the next connection it accepts with this source; give it time to
    // accept before the next request arrives on the control connection.
    waitWithoutEventLoop(settings.receiverSettleMs);
    return true;
}

void StandInQueryEngine::readReceiver(PlanStream *stream)
{
    // Once a stream is malformed its receiver was aborted, and later calls return here without
    // decoding.
    if (!stream->receiver || stream->malformed)
        return;
    // Everything the socket has goes to the decoder first; the loop then takes out every complete
    // message until only an incomplete one remains.
    stream->decoder.readAvailable(stream->receiver);
    TupleMessage message;
    for (;;) {
        const TupleStreamDecoder::Status status = stream->decoder.next(&message);
        if (status == TupleStreamDecoder::Status::Incomplete)
            return;
        if (status == TupleStreamDecoder::Status::Bad) {
            stream->malformed = true;
            exitStatus = 1;
            out << "plan " << stream->plan.queryPlanId << ": malformed tuple stream (" << stream->decoder.errorString()
                << "); closing its receiver connection" << Qt::endl;
            // Only this plan's receiver is closed; the other plans keep streaming.
            stream->receiver->abort();
            return;
        }
        const qint64 now = clock.elapsed();
        const qint64 offset = now - message.sendTime;
        // The offset is the smallest now minus sendTime seen on any plan, so the delay is relative
        // to the fastest message: offsets of 500 then 530 ms give delays of 0 and 30 ms.
        if (!haveClockOffset || offset < clockOffsetMs) {
            clockOffsetMs = offset;
            haveClockOffset = true;
        }
        stream->lastDelayMs = offset - clockOffsetMs;
        stream->messages += 1;
        stream->tuples += message.tuples.size();
        if (!message.tuples.isEmpty()) {
            // Only the last tuple of each message is kept for the view.
            stream->newestTuple = message.tuples.constLast().data;
            stream->newestIsNull = stream->newestTuple.isNull();
        }
    }
}

void StandInQueryEngine::printView()
{
    const qint64 now = clock.elapsed();
    // Both intervals are at least 1 ms so rates never divide by zero; 50 new tuples in 1000 ms
    // show as 50.0/s now.
    const double sincePrevious = qMax<qint64>(1, now - lastViewMs) / 1000.0;
    const double sinceStart = qMax<qint64>(1, now - streamingStartMs) / 1000.0;
    lastViewMs = now;
    bool allStreamed = true;
    for (auto &stream : streams) {
        // Plans without a receiver are left out of both the view and the all-streamed check.
        if (!stream->receiver)
            continue;
        const qint64 fresh = stream->tuples - stream->tuplesAtLastView;
        stream->tuplesAtLastView = stream->tuples;
        QString line = QStringLiteral("[%1 s] plan %2 %3: %4 tuples, %5/s now, %6/s average")
                           .arg(sinceStart, 4, 'f', 0)
                           .arg(stream->plan.queryPlanId)
                           .arg(stream->plan.name)
                           .arg(stream->tuples)
                           .arg(fresh / sincePrevious, 0, 'f', 1)
                           .arg(stream->tuples / sinceStart, 0, 'f', 1);
        // Delay and newest tuple are added only when lastDelayMs is not negative.
        if (stream->lastDelayMs >= 0)
            line += QStringLiteral(", delay %1 ms, newest %2")
                        .arg(stream->lastDelayMs)
                        .arg(printableTuple(stream->newestTuple, stream->newestIsNull));
        if (stream->malformed)
            line += QStringLiteral(" [malformed stream]");
        else if (stream->closed)
            line += QStringLiteral(" [closed]");
        out << line << Qt::endl;
        // A plan that received anything counts as streamed, even if its stream later went bad or
        // closed.
        if (stream->tuples == 0)
            allStreamed = false;
    }
    if (settings.stopWhenAllStreamed && allStreamed && !stopping) {
        out << "every plan has received tuples" << Qt::endl;
        finish(exitStatus);
    }
}

void StandInQueryEngine::printSummary()
{
    for (const auto &stream : streams) {
        out << "summary plan=" << stream->plan.queryPlanId << " name=" << stream->plan.name
            << " kind=" << kindName(stream->request.kind) << " source=" << stream->request.target
            << " receiving=" << (stream->receiver ? 1 : 0) << " messages=" << stream->messages
            << " tuples=" << stream->tuples << " malformed=" << (stream->malformed ? 1 : 0) << Qt::endl;
    }
}

void StandInQueryEngine::finish(int status)
{
    // finish is reached from the duration timer, stop, a closed control connection, the
    // all-streamed check and run itself; only the first call acts.
    if (finished)
        return;
    finished = true;
    // Setting stopping first silences the disconnect handlers that the closing below triggers and
    // ends any set-up wait.
    stopping = true;
    viewTimer.stop();
    durationTimer.stop();
    // A final view line is printed only once streaming has begun.
    if (streamingStartMs > 0)
        printView();
    if (control && control->state() == QAbstractSocket::ConnectedState) {
        // Drain what already arrived so the summary counts it.
        for (auto &stream : streams) {
            if (stream->receiver && stream->receiver->bytesAvailable() > 0)
                readReceiver(stream.get());
        }
        // exit and the disconnect are sent only while the control connection is still up.
        sendControl(ControlFrame::exitRequest());
        out << "exit sent to the source engine" << Qt::endl;
        control->disconnectFromHost();
    }
    printSummary();
    stopFeedServer();
    // The status passed in replaces the one gathered so far; it reaches the caller through
    // loop.exit, or through run's own return when the loop never ran.
    exitStatus = status;
    if (loop.isRunning())
        loop.exit(status);
}
