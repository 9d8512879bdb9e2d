/*
 * Tests the free functions that read query plan configuration. These cover plan files of key=value
 * lines, the library index that lists plan files, the feed address list, and the choice between a
 * file request and a URL source request. loadQueryPlans ties them together. It reads the index in
 * a directory, loads each listed plan from the queryplan subdirectory, and collects one message
 * for each plan it skips.
 */
#include "QueryPlanLibrary.h"

#include <QtTest>

class TestQueryPlanLibrary : public QObject
{
    Q_OBJECT

private slots:
    void readsPlanText_data();
    void readsPlanText();
    void readsLibraryIndex_data();
    void readsLibraryIndex();
    void choosesTheRequest_data();
    void choosesTheRequest();
    void feedNamesKeepTheirCase();
    void loadsPlansOfADirectory();
};

void TestQueryPlanLibrary::readsPlanText_data()
{
    QTest::addColumn<QByteArray>("text");
    // CR LF line ends, a comment line and a blank line must all be skipped.
    QTest::newRow("CR LF") << QByteArray("# plan\r\nsource=data/ORCL.txt\r\n\r\nschema=1\r\nwindow_size=1000\r\n");
    // Blanks around keys and values are trimmed, and the key SCHEMA is found as schema. A line
    // without = is ignored, an unknown key does no harm, and the last line needs no line end.
    QTest::newRow("LF, blanks, unknown key") << QByteArray("\n  source = data/ORCL.txt \nSCHEMA=1\nwindow_size=1000\nnot a pair\nfuture_key=x");
}

void TestQueryPlanLibrary::readsPlanText()
{
    QFETCH(QByteArray, text);
    const QMap<QString, QString> values = parseKeyValueText(text);
    QCOMPARE(values.value(QStringLiteral("source")), QStringLiteral("data/ORCL.txt"));
    QCOMPARE(values.value(QStringLiteral("schema")), QStringLiteral("1"));
    QCOMPARE(values.value(QStringLiteral("window_size")), QStringLiteral("1000"));
}

void TestQueryPlanLibrary::readsLibraryIndex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    // parseLibraryIndex returns the listed names and writes the declared count through the
    // pointer. The test starts the count at -1, so every row proves that the count is written,
    // even as 0.
    QTest::newRow("empty library") << QByteArray("NumberOfQueriesInLibrary=0") << 0 << QStringList();
    QTest::newRow("two plans") << QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt") << 2
                               << QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QTest::newRow("trailing line end, blanks") << QByteArray("NumberOfQueriesInLibrary=1\r\n a.txt \r\n") << 1
                                               << QStringList({QStringLiteral("a.txt")});
    // A comment line before the count line is skipped.
    QTest::newRow("leading bytes") << QByteArray("# lib\r\nNumberOfQueriesInLibrary=1\r\na.txt") << 1
                                   << QStringList({QStringLiteral("a.txt")});
    // Without the count line no name is listed, even though lines follow.
    QTest::newRow("no key") << QByteArray("a.txt\r\nb.txt") << 0 << QStringList();
    // A count that is not a number reads as 0, yet the names after it are still listed.
    QTest::newRow("count not a number") << QByteArray("NumberOfQueriesInLibrary=x\r\na.txt") << 0
                                        << QStringList({QStringLiteral("a.txt")});
}

void TestQueryPlanLibrary::readsLibraryIndex()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    int declared = -1;
    QCOMPARE(parseLibraryIndex(text, &declared), names);
    QCOMPARE(declared, count);
}

void TestQueryPlanLibrary::choosesTheRequest_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("isUrl");
    QTest::addColumn<QString>("target");
    // A source becomes a URL request when it is a key of the feed map, which supplies the address,
    // or when it already is an address. Anything else is a file path, even a name shaped like a
    // feed name.
    QTest::newRow("data file") << "data/ORCL.txt" << false << "data/ORCL.txt";
    QTest::newRow("named feed") << "RealTraffic" << true << "http://127.0.0.1:1/traffic.xml.gz";
    QTest::newRow("address") << "http://example.invalid/q.xml" << true << "http://example.invalid/q.xml";
    QTest::newRow("unknown name is a file") << "RealWeather" << false << "RealWeather";
}

void TestQueryPlanLibrary::choosesTheRequest()
{
    QFETCH(QString, source);
    QFETCH(bool, isUrl);
    QFETCH(QString, target);
    const QMap<QString, QString> feeds = {{QStringLiteral("RealTraffic"), QStringLiteral("http://127.0.0.1:1/traffic.xml.gz")}};
    const PlannedSourceRequest planned = sourceRequestFor(source, feeds);
    QCOMPARE(planned.kind == PlannedSourceRequest::Kind::Url, isUrl);
    QCOMPARE(planned.target, target);
}

void TestQueryPlanLibrary::feedNamesKeepTheirCase()
{
    const QMap<QString, QString> feeds = parseFeedAddresses(
        "# feeds\r\nRealTraffic=http://h:1/t.xml.gz?a=b\r\n\r\nRealEarthquake = http://h:1/e.xml\r\n");
    QCOMPARE(feeds.size(), 2);
    QCOMPARE(feeds.value(QStringLiteral("RealTraffic")), QStringLiteral("http://h:1/t.xml.gz?a=b"));
    QCOMPARE(feeds.value(QStringLiteral("RealEarthquake")), QStringLiteral("http://h:1/e.xml"));
}

void TestQueryPlanLibrary::loadsPlansOfADirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("queryplan")));
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The index declares five plans. One is absent, one has a source this loader refuses, one
    // climbs out of the queryplan directory, and two load.
    write(QStringLiteral("demo.qe_config"),
          "NumberOfQueriesInLibrary=5\r\nfile.txt\r\nmissing.txt\r\nnosource.txt\r\n../escape.txt\r\nweb.txt");
    write(QStringLiteral("queryplan/file.txt"), "source=data/ORCL.txt\r\nschema=1\r\n");
    write(QStringLiteral("queryplan/nosource.txt"), "source=??SourceName\r\n");
    write(QStringLiteral("queryplan/web.txt"), "source=RealTraffic\r\nschema=20\r\n");

    QStringList problems;
    const QVector<QueryPlan> plans = loadQueryPlans(dir.path(), &problems);
    QCOMPARE(plans.size(), 2);
    QCOMPARE(plans.at(0).name, QStringLiteral("file.txt"));
    // queryPlanId is the plan's position in the index, counted from 1, so web.txt keeps 5 although
    // only two plans load.
    QCOMPARE(plans.at(0).queryPlanId, 1);
    QCOMPARE(plans.at(0).source, QStringLiteral("data/ORCL.txt"));
    QCOMPARE(plans.at(1).name, QStringLiteral("web.txt"));
    QCOMPARE(plans.at(1).queryPlanId, 5);
    QCOMPARE(plans.at(1).values.value(QStringLiteral("schema")), QStringLiteral("20"));
    // One message per skipped plan, in index order.
    QCOMPARE(problems.size(), 3);
    QVERIFY(problems.at(0).contains(QLatin1String("missing.txt")));
    QVERIFY(problems.at(1).contains(QLatin1String("nosource.txt")));
    QVERIFY(problems.at(2).contains(QLatin1String("escape.txt")));

    QStringList noIndexProblems;
    // The queryplan directory has no demo.qe_config, so loading gives no plans and one message.
    QVERIFY(loadQueryPlans(dir.filePath(QStringLiteral("queryplan")), &noIndexProblems).isEmpty());
    QCOMPARE(noIndexProblems.size(), 1);
}

QTEST_GUILESS_MAIN(TestQueryPlanLibrary)
#include "tst_queryplanlibrary.moc"
