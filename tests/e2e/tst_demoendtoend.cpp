#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// The whole demonstrator on loopback: the demo tree's files in a temporary directory, the
// source engine on a free port, the stand-in query engine with plans for the file source
// and both web feeds; the query engine starts the feed server on a free port itself.
// Tuples of every plan must arrive and decode, and every program must end with status 0.
class TestDemoEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void allSourcesStreamAndEverythingExitsCleanly();

private:
    static quint16 freePort();
    static bool copyTree(const QString &from, const QString &to);
    static bool writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
};

quint16 TestDemoEndToEnd::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool TestDemoEndToEnd::copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

bool TestDemoEndToEnd::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TestDemoEndToEnd::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestDemoEndToEnd::allSourcesStreamAndEverythingExitsCleanly()
{
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(copyTree(QStringLiteral(DEMO_TREE_SOURCE), tree.path()));
    const QString engineDir = tree.filePath(QStringLiteral("kestrune_gen_engine"));
    const QString queryDir = tree.filePath(QStringLiteral("kestrune_query_engine"));
    QVERIFY(QFile::copy(QStringLiteral(SAMPLE_ORCL), engineDir + QStringLiteral("/data/ORCL.txt")));

    // The feeds move to a free port: the engine's source.config and the query engine's
    // feed list name the same addresses.
    const quint16 enginePort = freePort();
    const QByteArray feedHost = "127.0.0.1:" + QByteArray::number(freePort());
    for (const QString &path : {engineDir + QStringLiteral("/data/source.config"), queryDir + QStringLiteral("/feeds.config")}) {
        QByteArray text = readFile(path);
        QVERIFY(text.contains("127.0.0.1:14533"));
        QVERIFY(writeFile(path, text.replace("127.0.0.1:14533", feedHost)));
    }

    // Three plans made from the launcher's templates, and the library index listing them.
    struct Plan { const char *name; const char *source; const char *schema; const char *templateFile; };
    const Plan plans[] = {
        {"ORCL_no_Evo_with_Sum.txt", "data/ORCL.txt", "1", "dim_3_sum.txt"},
        {"Traffic_no_Evo_no_Sum.txt", "RealTraffic", "20", "dim_3_no_sum.txt"},
        {"Earthquake_Evo_with_Sum.txt", "RealEarthquake", "23", "dim_4_sum.txt"},
    };
    QByteArray index = "NumberOfQueriesInLibrary=3";
    for (const Plan &plan : plans) {
        QByteArray text = readFile(queryDir + QStringLiteral("/template/") + QLatin1String(plan.templateFile));
        if (text.isEmpty())
            text = "source=??SourceName\r\nschema=??SchemaId\r\n";
        text.replace("??SourceName", plan.source).replace("??SchemaId", plan.schema).replace("??outputmode", "0")
            .replace("??windowSize", "1000").replace("??slideSize", "100").replace("??rangeThreshold", "0.02")
            .replace("??countThreshold", "10");
        QVERIFY(writeFile(queryDir + QStringLiteral("/queryplan/") + QLatin1String(plan.name), text));
        index += "\r\n" + QByteArray(plan.name);
    }
    QVERIFY(writeFile(queryDir + QStringLiteral("/demo.qe_config"), index));

    // Headless, as on a server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("KESTRUNE_PORT"), QString::number(enginePort));

    QProcess sourceEngine;
    QByteArray engineOutput;
    connect(&sourceEngine, &QProcess::readyRead, this, [&] { engineOutput += sourceEngine.readAll(); });
    sourceEngine.setProcessChannelMode(QProcess::MergedChannels);
    sourceEngine.setWorkingDirectory(engineDir);
    sourceEngine.setProcessEnvironment(environment);
    sourceEngine.start(QStringLiteral(SOURCE_ENGINE_PROGRAM), QStringList());
    QVERIFY(sourceEngine.waitForStarted());

    QProcessEnvironment queryEnvironment = environment;
    queryEnvironment.insert(QStringLiteral("KESTRUNE_FEED_SERVER"), QStringLiteral(FEED_SERVER_PROGRAM));
    queryEnvironment.insert(QStringLiteral("KESTRUNE_QE_UNTIL_ALL_STREAMED"), QStringLiteral("1"));
    queryEnvironment.insert(QStringLiteral("KESTRUNE_QE_DURATION"), QStringLiteral("90"));
    QProcess queryEngine;
    QByteArray queryOutput;
    connect(&queryEngine, &QProcess::readyRead, this, [&] { queryOutput += queryEngine.readAll(); });
    queryEngine.setProcessChannelMode(QProcess::MergedChannels);
    queryEngine.setWorkingDirectory(queryDir);
    queryEngine.setProcessEnvironment(queryEnvironment);
    queryEngine.start(QStringLiteral(QUERY_ENGINE_PROGRAM), QStringList());
    QVERIFY(queryEngine.waitForStarted());

    const bool queryEnded = QTest::qWaitFor([&] { return queryEngine.state() == QProcess::NotRunning; }, 120000);
    const bool engineEnded = QTest::qWaitFor([&] { return sourceEngine.state() == QProcess::NotRunning; }, 20000);
    queryOutput += queryEngine.readAll();
    engineOutput += sourceEngine.readAll();
    const QByteArray both = "--- query engine ---\n" + queryOutput + "--- source engine (tail) ---\n" + engineOutput.right(3000);
    for (QProcess *process : {&queryEngine, &sourceEngine}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    QVERIFY2(queryEnded, both.constData());
    QVERIFY2(engineEnded, both.constData());
    QCOMPARE(queryEngine.exitStatus(), QProcess::NormalExit);
    QVERIFY2(queryEngine.exitCode() == 0, both.constData());
    QCOMPARE(sourceEngine.exitStatus(), QProcess::NormalExit);
    QVERIFY2(sourceEngine.exitCode() == 0, both.constData());

    // Every plan received decoded tuples, and no stream was malformed.
    const QString text = QString::fromUtf8(queryOutput);
    for (int id = 1; id <= 3; ++id) {
        const QRegularExpression summary(QStringLiteral("summary plan=%1 .* receiving=1 messages=[1-9]\\d* tuples=([1-9]\\d*) malformed=0").arg(id));
        QVERIFY2(summary.match(text).hasMatch(), both.constData());
    }
    // File tuples are lines of ORCL.txt with the line feed turned into a space; web tuples
    // are normalised fields with three decimals.
    QVERIFY2(QRegularExpression(QStringLiteral("plan 1 ORCL\\S+: .*newest \"\\d+,\\d+\\.\\d\\d,\\d+ \"")).match(text).hasMatch(), both.constData());
    QVERIFY(QRegularExpression(QStringLiteral("plan 2 Traffic\\S+: .*newest \"[01]\\.\\d{3} [01]\\.\\d{3} [01]\\.\\d{3}\"")).match(text).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("plan 3 Earthquake\\S+: .*newest \"[01]\\.\\d{3} [01]\\.\\d{3} [01]\\.\\d{3} [01]\\.\\d{3}\"")).match(text).hasMatch());
    QVERIFY2(text.contains(QLatin1String("feed server stopped (exit status 0)")), both.constData());
    // The compressed feed was fetched and unpacked in the engine's data folder.
    QVERIFY(QFile::exists(engineDir + QStringLiteral("/data/traffic.xml")));
    QVERIFY(QFile::exists(engineDir + QStringLiteral("/data/earthquakes.xml")));
}

QTEST_GUILESS_MAIN(TestDemoEndToEnd)
#include "tst_demoendtoend.moc"
