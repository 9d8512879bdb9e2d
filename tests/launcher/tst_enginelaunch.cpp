/*
 * Tests the MainWin launch button against copies of the STANDIN_* executables placed where the
 * launcher looks for its three engines. Each test builds a LauncherTestTree, places the engines,
 * records critical messages, clicks pbt_launch, then reads each engine folder's
 * standin_started.txt to learn the started program's name, pid, argument count and working
 * directory. Debug output is captured by a message handler that init installs and cleanup removes,
 * so the "started" lines the window logs can be compared in order. Destroying the window with
 * unique_ptr::reset lets each test check that the recorded pids have gone.
 */
#include "LauncherTestTree.h"
#include "MainWin.h"

#include <QPushButton>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>

// "Launch Stream Engine" with stand-in engines laid out beside the launcher: start order,
// working directories, output kept out of the way, the end of the engines with the window,
// and an engine that is missing.
class tst_EngineLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEnginesInOrderInTheirDirectories();
    void secondLaunchStartsAnotherSet();
    void missingEngineIsReportedOthersStart();

private:
    // One parsed line of standin_started.txt; arguments starts at -1 so that a default Start fails
    // the comparison with 0.
    struct Start
    {
        QString name;
        qint64 pid = 0;
        int arguments = -1;
        QString directory;
    };

    static void placeEngine(LauncherTestTree &tree, const char *standIn, const QString &path);
    static QList<Start> startsIn(const QString &directory);
    static bool isAlive(qint64 pid);
    static void recordDebug(QtMsgType type, const QMessageLogContext &context, const QString &text);

    // Static because qInstallMessageHandler takes a plain function pointer, so recordDebug has no
    // instance to write into.
    static QStringList debugLines;
    QtMessageHandler previousHandler = nullptr;
};

QStringList tst_EngineLaunch::debugLines;

// Keeps only QtDebugMsg texts; other message types are dropped here and are not passed on to the
// previous handler.
void tst_EngineLaunch::recordDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        debugLines << text;
}

// Runs before each test function. It clears the lines left by the last test and keeps the old
// handler so that cleanup can restore it.
void tst_EngineLaunch::init()
{
    debugLines.clear();
    previousHandler = qInstallMessageHandler(recordDebug);
}

void tst_EngineLaunch::cleanup()
{
    qInstallMessageHandler(previousHandler);
}

// Copies the built executable whose path arrives in standIn to the given path inside the tree,
// then gives it owner read, write and execute permissions only.
void tst_EngineLaunch::placeEngine(LauncherTestTree &tree, const char *standIn, const QString &path)
{
    QVERIFY(QFile::copy(QString::fromLocal8Bit(standIn), tree.path(path)));
    QVERIFY(QFile::setPermissions(tree.path(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Splits each line at spaces into name, pid and argument count. The directory is everything after
// the third space, so a path holding spaces stays whole: "query 4242 0 /tmp/a b" skips 5+4+1 bytes
// plus 3 spaces and gives "/tmp/a b". Lines with fewer than four fields, such as the empty one
// after the final newline, are skipped. A missing file gives an empty list.
QList<tst_EngineLaunch::Start> tst_EngineLaunch::startsIn(const QString &directory)
{
    QList<Start> starts;
    QFile file(directory + "/standin_started.txt");
    if (!file.open(QIODevice::ReadOnly))
        return starts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 4)
            starts.append({QString::fromLatin1(fields[0]), fields[1].toLongLong(), fields[2].toInt(),
                           QString::fromLocal8Bit(line.mid(fields[0].size() + fields[1].size() + fields[2].size() + 3))});
    }
    return starts;
}

// Signal 0 only probes the pid. Success, or any error other than ESRCH such as EPERM, means a
// process with that pid still exists. An exited but unreaped child also still counts.
bool tst_EngineLaunch::isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void tst_EngineLaunch::startsEnginesInOrderInTheirDirectories()
{
    LauncherTestTree tree;
    placeEngine(tree, STANDIN_SOURCE_ENGINE, "kestrune_gen_engine/kestrune_source_engine");
    placeEngine(tree, STANDIN_VISUAL_ENGINE, "glyphorn_qt_stream/Glyphorn");
    placeEngine(tree, STANDIN_QUERY_ENGINE, "kestrune_query_engine/kestrune_query_engine");
    CriticalMessageRecorder recorder;
    auto window = std::make_unique<MainWin>();

    // Cleared again after construction so that only lines logged by the click are compared.
    debugLines.clear();
    window->findChild<QPushButton *>("pbt_launch")->click();
    QCOMPARE(recorder.messages, QList<Message>());
    QCOMPARE(debugLines, QStringList({"source engine started", "visual engine started", "query engine started"}));

    // Each stand-in writes more than a pipe holds before it notes its start: it only gets
    // there because its output goes to its log file.
    const QList<QPair<QString, QString>> engines = {
        {"kestrune_gen_engine", "source"},
        {"glyphorn_qt_stream", "visual"},
        {"kestrune_query_engine", "query"},
    };
    QList<qint64> pids;
    for (const auto &[folder, name] : engines) {
        // canonicalPath resolves links in the temporary path, because the engine reports getcwd,
        // which gives the resolved path.
        const QString directory = QDir(tree.path(folder)).canonicalPath();
        // Polls for up to 10 seconds because the engines start asynchronously. Exactly one line
        // means a single start in this directory.
        QTRY_COMPARE_WITH_TIMEOUT(startsIn(directory).size(), 1, 10000);
        const Start start = startsIn(directory).first();
        QCOMPARE(start.name, name);
        QCOMPARE(start.arguments, 0);
        QCOMPARE(start.directory, directory);
        pids << start.pid;
    }
    // Each engine's stdout and stderr both end up in a log named after its executable with ".log"
    // added, inside its own folder.
    QTRY_VERIFY_WITH_TIMEOUT(tree.read("kestrune_gen_engine/kestrune_source_engine.log").contains("source engine on stderr"), 10000);
    QVERIFY(tree.read("kestrune_gen_engine/kestrune_source_engine.log").contains("source engine on stdout"));
    QTRY_VERIFY_WITH_TIMEOUT(tree.read("glyphorn_qt_stream/Glyphorn.log").contains("visual engine on stderr"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tree.read("kestrune_query_engine/kestrune_query_engine.log").contains("query engine on stderr"), 10000);

    for (qint64 pid : pids)
        QVERIFY(isAlive(pid));
    // The engines must all be running while the window lives, and resetting the window must end
    // each one.
    window.reset();
    for (qint64 pid : pids)
        QVERIFY2(!isAlive(pid), qPrintable(QString::number(pid)));
}

// Two clicks must start a second full set without any message. The marker file is opened for
// appending, so each folder collects two lines, and all six pids must end with the window.
void tst_EngineLaunch::secondLaunchStartsAnotherSet()
{
    LauncherTestTree tree;
    placeEngine(tree, STANDIN_SOURCE_ENGINE, "kestrune_gen_engine/kestrune_source_engine");
    placeEngine(tree, STANDIN_VISUAL_ENGINE, "glyphorn_qt_stream/Glyphorn");
    placeEngine(tree, STANDIN_QUERY_ENGINE, "kestrune_query_engine/kestrune_query_engine");
    CriticalMessageRecorder recorder;
    auto window = std::make_unique<MainWin>();

    window->findChild<QPushButton *>("pbt_launch")->click();
    window->findChild<QPushButton *>("pbt_launch")->click();
    QCOMPARE(recorder.messages, QList<Message>());

    QList<qint64> pids;
    for (const char *folder : {"kestrune_gen_engine", "glyphorn_qt_stream", "kestrune_query_engine"}) {
        const QString directory = tree.path(folder);
        QTRY_COMPARE_WITH_TIMEOUT(startsIn(directory).size(), 2, 10000);
        for (const Start &start : startsIn(directory))
            pids << start.pid;
    }
    for (qint64 pid : pids)
        QVERIFY(isAlive(pid));
    window.reset();
    for (qint64 pid : pids)
        QVERIFY2(!isAlive(pid), qPrintable(QString::number(pid)));
}

// With no Glyphorn placed, only the visual start fails. The other two still start in order, and
// one "Engine Start Error" names the relative path "../glyphorn_qt_stream/Glyphorn", relative to
// the current launcher/ folder. It is followed by CR LF and reason text, which the length check
// requires to be non-empty.
void tst_EngineLaunch::missingEngineIsReportedOthersStart()
{
    LauncherTestTree tree;
    placeEngine(tree, STANDIN_SOURCE_ENGINE, "kestrune_gen_engine/kestrune_source_engine");
    placeEngine(tree, STANDIN_QUERY_ENGINE, "kestrune_query_engine/kestrune_query_engine");
    CriticalMessageRecorder recorder;
    auto window = std::make_unique<MainWin>();

    debugLines.clear();
    window->findChild<QPushButton *>("pbt_launch")->click();
    QCOMPARE(debugLines, QStringList({"source engine started", "query engine started"}));
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().first, QStringLiteral("Engine Start Error"));
    const QString text = recorder.messages.first().second;
    QVERIFY2(text.startsWith("cannot start ../glyphorn_qt_stream/Glyphorn:\r\n"), qPrintable(text));
    QVERIFY2(text.size() > int(strlen("cannot start ../glyphorn_qt_stream/Glyphorn:\r\n")), qPrintable(text));

    QTRY_COMPARE_WITH_TIMEOUT(startsIn(tree.path("kestrune_gen_engine")).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(startsIn(tree.path("kestrune_query_engine")).size(), 1, 10000);
    const qint64 source = startsIn(tree.path("kestrune_gen_engine")).first().pid;
    const qint64 query = startsIn(tree.path("kestrune_query_engine")).first().pid;
    window.reset();
    QVERIFY(!isAlive(source));
    QVERIFY(!isAlive(query));
}

QTEST_MAIN(tst_EngineLaunch)
#include "tst_enginelaunch.moc"
