#include "ControlFrame.h"

#include <QDomDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// One tuple message of 48 bytes: a 44-byte body sent at 701 holding two tuples stamped 700, the
// same bytes the decoder test spells out.
const QByteArray workedExample = QByteArray::fromHex(
    "0000002c" "00000000000002bd" "00000002"
    "00000000000002bc" "00000004" "612c3120"
    "00000000000002bc" "00000004" "622c3220");

// A source engine that speaks the control protocol and sends one prepared stream to every
// receiver once streaming begins. Requests for the file "missing.txt" fail.
class FakeSourceEngine : public QObject
{
public:
    // Tests replace this before streaming begins, e.g. to append a malformed message.
    QByteArray streamToSend = workedExample;
    QList<QByteArray> requests; // document texts, in order
    // Counts every connection after the first, whether or not streaming has begun.
    int receiverCount = 0;

    explicit FakeSourceEngine(QObject *parent = nullptr) : QObject(parent)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // The first connection is taken as the control channel and every later one as a tuple
            // receiver, so this relies on the program connecting its control channel first.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                if (!control) {
                    control = socket;
                    connect(socket, &QTcpSocket::readyRead, this, [this] { readControl(); });
                } else {
                    receivers.append(socket);
                    ++receiverCount;
                }
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    // Matches against the root element name of each recorded request, e.g. "exit" for "<exit/>".
    bool sawRequest(const QByteArray &tag) const
    {
        for (const QByteArray &text : requests)
            if (ControlFrame::documentElementName(text) == QString::fromLatin1(tag))
                return true;
        return false;
    }

private:
    // Reads every complete frame now buffered. A partial frame stays in the reader until the next
    // readyRead.
    void readControl()
    {
        reader.append(control->readAll());
        QByteArray text;
        while (reader.next(&text) == ControlFrameReader::Status::Frame) {
            requests.append(text);
            QDomDocument document;
            // An unparsable text gives an empty root whose tag matches neither branch, so it is
            // only recorded.
            document.setContent(text);
            const QDomElement root = document.documentElement();
            if (root.tagName() == QLatin1String("source-request")) {
                // A file request for missing.txt is answered with fail, and any other source
                // request with ready, each as a framed reply.
                const bool missing = root.firstChildElement().attribute(QStringLiteral("filename")) == QLatin1String("missing.txt");
                control->write(ControlFrame::encode(missing ? "<fail/>\n" : "<ready/>\n"));
            } else if (root.tagName() == QLatin1String("begin-streaming")) {
                // Only receivers already connected get the stream; any that connect later get
                // nothing.
                for (QTcpSocket *receiver : receivers)
                    receiver->write(streamToSend);
            }
        }
    }

    QTcpServer server;
    QTcpSocket *control = nullptr;
    QList<QTcpSocket *> receivers;
    ControlFrameReader reader;
};

// Returns a port that was free a moment ago. The probe closes it on return, so nothing listens
// there unless something else takes it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestStandInQueryEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void streamsFileAndWebSources();
    void reportsAMalformedStream();
    void reportsAFailedRequest();
    void emptyLibraryEndsAtOnce();
    void endsCleanlyOnSigterm();

private:
    void writeFile(const QString &name, const QByteArray &bytes);
    void writeLibrary(const QList<QPair<QString, QByteArray>> &plans);
    void start(quint16 enginePort, const QMap<QString, QString> &extraEnvironment = {});
    bool finish(int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> process;
    QByteArray output;
};

// Runs before every test; replacing the pointer removes the previous test's directory.
void TestStandInQueryEngine::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("queryplan")));
    output.clear();
}

void TestStandInQueryEngine::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes the plan files and an index that lists them in order, so the first plan gets id 1 and the
// second id 2.
void TestStandInQueryEngine::writeLibrary(const QList<QPair<QString, QByteArray>> &plans)
{
    QByteArray index = "NumberOfQueriesInLibrary=" + QByteArray::number(plans.size());
    for (const auto &plan : plans) {
        index += "\r\n" + plan.first.toLatin1();
        writeFile(QStringLiteral("queryplan/") + plan.first, plan.second);
    }
    writeFile(QStringLiteral("demo.qe_config"), index);
}

void TestStandInQueryEngine::start(quint16 enginePort, const QMap<QString, QString> &extraEnvironment)
{
    process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(QUERY_ENGINE_PROGRAM));
    process->setWorkingDirectory(dir->path());
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program reads the source engine port, the feed server program and a run length from
    // these variables. Callers may override or remove any of them.
    environment.insert(QStringLiteral("KESTRUNE_PORT"), QString::number(enginePort));
    environment.insert(QStringLiteral("KESTRUNE_FEED_SERVER"), QStringLiteral(FEED_SERVER_PROGRAM));
    environment.insert(QStringLiteral("KESTRUNE_QE_DURATION"), QStringLiteral("30"));
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it) {
        // A null value removes the variable; an empty but non-null string would be inserted
        // instead.
        if (it.value().isNull())
            environment.remove(it.key());
        else
            environment.insert(it.key(), it.value());
    }
    process->setProcessEnvironment(environment);
    // Output is collected only while the event loop runs, e.g. inside QTRY macros or qWaitFor.
    connect(process.get(), &QProcess::readyRead, this, [this] { output += process->readAll(); });
    process->start();
    QVERIFY(process->waitForStarted());
}

// Returns false if the program had to be killed after timeoutMs or did not exit normally. The exit
// code is left to the caller.
bool TestStandInQueryEngine::finish(int timeoutMs)
{
    if (process->state() != QProcess::NotRunning)
        (void)QTest::qWaitFor([this] { return process->state() == QProcess::NotRunning; }, timeoutMs);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
        return false;
    }
    // Collects any output still buffered after the exit.
    output += process->readAll();
    return process->exitStatus() == QProcess::NormalExit;
}

void TestStandInQueryEngine::streamsFileAndWebSources()
{
    FakeSourceEngine engine;
    const QByteArray feedAddress = "http://127.0.0.1:" + QByteArray::number(freePort()) + "/traffic.xml.gz";
    writeFile(QStringLiteral("feeds.config"), "# feeds\nRealTraffic=" + feedAddress + "\n");
    writeLibrary({{QStringLiteral("ORCL_a.txt"), "# plan\r\nsource=data/ORCL.txt\r\nschema=1\r\n"},
                  {QStringLiteral("Traffic_b.txt"), "source=RealTraffic\r\nschema=20\r\n"}});
    // KESTRUNE_QE_UNTIL_ALL_STREAMED lets the program end once every plan has streamed, so finish
    // sees it exit by itself.
    start(engine.port(), {{QStringLiteral("KESTRUNE_QE_UNTIL_ALL_STREAMED"), QStringLiteral("1")}});
    QVERIFY(finish());
    QVERIFY2(process->exitCode() == 0, output.constData());

    // The fake reads its socket only while this process's event loop runs, so the last frames may
    // be handled after the program has exited.
    QTRY_COMPARE(engine.requests.size(), 4);
    QCOMPARE(engine.requests.at(0), QByteArray("<source-request><file filename='data/ORCL.txt' queryPlanId='1' "
                                               "receiverOperatorId='1'/></source-request>"));
    QCOMPARE(engine.requests.at(1), "<source-request><url address='" + feedAddress
                                        + "' queryPlanId='2' receiverOperatorId='1'/></source-request>");
    QCOMPARE(engine.requests.at(2), QByteArray("<begin-streaming/>"));
    QCOMPARE(engine.requests.at(3), QByteArray("<exit/>"));
    // One receiver connection per plan.
    QCOMPARE(engine.receiverCount, 2);

    // Each plan got the 48-byte message once, so each shows one message of two tuples, and the
    // newest tuple is "b,2 ".
    QVERIFY2(output.contains("summary plan=1 name=ORCL_a.txt kind=file source=data/ORCL.txt receiving=1 messages=1 tuples=2 malformed=0"), output.constData());
    QVERIFY(output.contains("summary plan=2 name=Traffic_b.txt kind=url source=" + feedAddress + " receiving=1 messages=1 tuples=2 malformed=0"));
    QVERIFY(output.contains("newest \"b,2 \""));
    // Nothing served the feed address, so the stand-in started the feed server and stopped it.
    QVERIFY(output.contains("started the feed server"));
    QVERIFY(output.contains("feed server stopped (exit status 0)"));
}

void TestStandInQueryEngine::reportsAMalformedStream()
{
    FakeSourceEngine engine;
    // Appends a message whose 12-byte body declares 0x7fffffff tuples, far more than it can hold.
    engine.streamToSend = workedExample + QByteArray::fromHex("0000000c" "0000000000000001" "7fffffff");
    writeLibrary({{QStringLiteral("ORCL_a.txt"), "source=data/ORCL.txt\r\n"}});
    start(engine.port());
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("malformed tuple stream"), 30000);
    process->terminate();
    QVERIFY(finish());
    // Exit code 1 reports the malformed stream even though SIGTERM stopped the run. The first
    // message's two tuples still count.
    QCOMPARE(process->exitCode(), 1);
    QVERIFY(output.contains("tuple count"));
    QVERIFY(output.contains("tuples=2 malformed=1"));
    // The program still sends exit to the source engine.
    QTRY_VERIFY(engine.sawRequest("exit"));
}

void TestStandInQueryEngine::reportsAFailedRequest()
{
    FakeSourceEngine engine;
    // Plan 1 asks for missing.txt, which the fake refuses; plan 2 must still stream.
    writeLibrary({{QStringLiteral("gone.txt"), "source=missing.txt\r\n"},
                  {QStringLiteral("ORCL_a.txt"), "source=data/ORCL.txt\r\n"}});
    start(engine.port(), {{QStringLiteral("KESTRUNE_QE_UNTIL_ALL_STREAMED"), QStringLiteral("1")}});
    QVERIFY(finish());
    QCOMPARE(process->exitCode(), 1);
    QVERIFY2(output.contains("plan 1 gone.txt: the source engine answered \"fail\""), output.constData());
    QVERIFY(output.contains("summary plan=2 name=ORCL_a.txt kind=file source=data/ORCL.txt receiving=1 messages=1 tuples=2"));
    // No receiver connects for the refused plan.
    QCOMPARE(engine.receiverCount, 1);
}

void TestStandInQueryEngine::emptyLibraryEndsAtOnce()
{
    QTcpServer engine; // must never be contacted
    QVERIFY(engine.listen(QHostAddress::LocalHost, 0));
    writeFile(QStringLiteral("demo.qe_config"), "NumberOfQueriesInLibrary=0");
    start(engine.serverPort());
    QVERIFY(finish());
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(output.contains("no query plan to run"));
    // Any connection attempt would have been queued while finish spun the event loop.
    QVERIFY(!engine.hasPendingConnections());
}

void TestStandInQueryEngine::endsCleanlyOnSigterm()
{
    FakeSourceEngine engine;
    writeLibrary({{QStringLiteral("ORCL_a.txt"), "source=data/ORCL.txt\r\n"}});
    // A null value removes KESTRUNE_QE_DURATION, so the program runs until it is terminated.
    start(engine.port(), {{QStringLiteral("KESTRUNE_QE_DURATION"), QString()}});
    // Waits for progress output showing that tuples arrived before sending SIGTERM.
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("1 tuples") || output.contains("2 tuples"), 30000);
    process->terminate();
    QVERIFY(finish());
    // A requested stop, unlike a malformed stream, ends with code 0.
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(output.contains("stop requested"));
    QTRY_VERIFY(engine.sawRequest("exit"));
}

QTEST_GUILESS_MAIN(TestStandInQueryEngine)
#include "tst_standinqueryengine.moc"
