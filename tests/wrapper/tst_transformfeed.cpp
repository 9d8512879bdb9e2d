/*
 * Drives DataWrapper::transformFeed over a feed stored in data/ under the last part of its
 * address, and checks both the returned flag and queuedTuples. Each case writes a config line
 * mapping the address to quakes.txt, a schema whose first value is an XQuery over $myDoc and whose
 * second is the normalisation settings, and the feed itself. init runs everything in a fresh
 * temporary current folder and clears KESTRUNE_7Z so the default archiver is used. The compressed
 * cases pack the feed with 7z first and expect transformFeed to unpack it before querying.
 */
#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// A stored feed file turned into queued tuples by the XQuery and settings of its schema.
class tst_TransformFeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transform_data();
    void transform();
    void compressedFeed_data();
    void compressedFeed();

private:
    QTemporaryDir *dir = nullptr;
    QString previousDir;
};

using Tuples = QList<QByteArray>;

namespace {

// Three records. Only the first and third produce tuples; the second (mag 12, lon -200, lat x)
// yields none.
const QByteArray quakes = "<quakes>"
                          "<q><mag>5</mag><lon>0</lon><lat>45</lat></q>"
                          "<q><mag>12</mag><lon>-200</lon><lat>x</lat></q>"
                          "<q><mag>0</mag><lon>180</lon><lat>-90</lat></q>"
                          "</quakes>";
// One line per record with three space-separated fields; '&#10;' is a newline character reference
// inside the XQuery string.
const QByteArray quakeQuery =
    "for $q in doc($myDoc)//q return concat($q/mag, ' ', $q/lon, ' ', $q/lat, '&#10;')";
// Two space-separated groups with one comma-separated number per field. The expected tuples show
// the first group as lower bounds and the second as upper bounds: mag 5 gives (5-0)/10 = 0.500,
// lon 0 gives (0+180)/360 = 0.500, and lat 45 gives (45+90)/180 = 0.750.
const QByteArray quakeSettings = "0,-180,-90 10,180,90";

} // namespace

void tst_TransformFeed::init()
{
    // A value left in the environment would replace the archiver that the compressed cases rely
    // on.
    qunsetenv("KESTRUNE_7Z");
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    QVERIFY(QDir().mkpath("data/schemas"));
}

void tst_TransformFeed::cleanup()
{
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_TransformFeed::transform_data()
{
    QTest::addColumn<QString>("feedName");
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Tuples>("tuples");

    const QByteArray schema = "query;=" + quakeQuery + "\nnormalization;=" + quakeSettings + "\n";
    QTest::newRow("plain xml") << "feed.xml" << schema << quakes << true
                               << Tuples{"0.500 0.500 0.750", "0.000 1.000 0.000"};
    // A query that matches nothing still succeeds, with no tuples queued.
    QTest::newRow("query returning nothing, one field")
        << "feed.xml" << QByteArray("q;=for $q in doc($myDoc)//none return string($q)\nn;=0 1\n") << quakes << true
        << Tuples{};
    QTest::newRow("query that does not compile") << "feed.xml" << QByteArray("q;=for $q in (\nn;=0 1\n") << quakes
                                                 << false << Tuples{};
    // Two-field settings against three-field records fail the whole transform and queue nothing.
    QTest::newRow("records not matching the settings")
        << "feed.xml" << QByteArray("q;=" + quakeQuery + "\nn;=0,0 1,1\n") << quakes << false << Tuples{};
    QTest::newRow("schema with one value") << "feed.xml" << QByteArray("q;=" + quakeQuery + "\n") << quakes
                                           << false << Tuples{};
    QTest::newRow("missing schema") << "feed.xml" << QByteArray() << quakes << false << Tuples{};
    QTest::newRow("missing feed file") << "feed.xml" << schema << QByteArray() << false << Tuples{};
    // Only a lowercase ".xml" counts as plain XML. "feed.XML" goes to 7z, which fails on plain
    // text, so the transform fails.
    QTest::newRow("feed.XML counts as compressed") << "feed.XML" << schema << quakes << false << Tuples{};
}

void tst_TransformFeed::transform()
{
    QFETCH(QString, feedName);
    QFETCH(QByteArray, schema);
    QFETCH(QByteArray, feed);
    QFETCH(bool, ok);
    QFETCH(Tuples, tuples);

    writeFile("data/source.config", "quakes url=http://127.0.0.1/" + feedName.toUtf8() + " schema=quakes.txt\n");
    if (!schema.isEmpty())
        writeFile("data/schemas/quakes.txt", schema);
    if (!feed.isEmpty())
        writeFile("data/" + feedName, feed);
    // The expected message names "./data/feed.xml", so only rows using that name may leave the
    // feed unwritten.
    if (feed.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, "File  \"./data/feed.xml\"  open failed\n");
    // The reported query is the schema value, which ends at the line end, so only "for $q in ("
    // appears.
    if (QTest::currentDataTag() == QByteArray("query that does not compile"))
        QTest::ignoreMessage(QtDebugMsg, "Query  \"for $q in (\" is not valid\n");

    DataWrapper wrapper("http://127.0.0.1/" + feedName);
    QCOMPARE(wrapper.transformFeed(), ok);
    QCOMPARE(wrapper.queuedTuples(), tuples);
    // A failed unpack leaves the original file in place.
    if (feedName == "feed.XML")
        QVERIFY(QFile::exists("data/feed.XML")); // the archiver failed: nothing deleted
}

void tst_TransformFeed::compressedFeed_data()
{
    QTest::addColumn<QString>("feedName");
    QTest::addColumn<QString>("member");

    // The file opened after unpacking is the feed name without its last suffix: "a.xml.gz" becomes
    // "a.xml".
    QTest::newRow("a.xml.gz holding a.xml") << "a.xml.gz" << "a.xml";
    // No ".": the archive and the file to open share one name; extraction replaces the archive.
    QTest::newRow("name without a dot") << "feed" << "feed";
}

void tst_TransformFeed::compressedFeed()
{
    QFETCH(QString, feedName);
    QFETCH(QString, member);

    QVERIFY(QDir().mkpath("packing"));
    writeFile("packing/" + member, quakes);
    QProcess archiver;
    archiver.setWorkingDirectory("packing");
    // Running inside "packing" stores the member without a folder. A fixed .gz name is used so the
    // rename below can give the archive any name, even one with no suffix.
    archiver.start("7z", {"a", "-tgzip", "../data/packed.gz", member});
    QVERIFY(archiver.waitForFinished(30000));
    QCOMPARE(archiver.exitCode(), 0);
    QVERIFY(QFile::rename("data/packed.gz", "data/" + feedName));
    writeFile("data/source.config", "quakes url=http://127.0.0.1/" + feedName.toUtf8() + " schema=quakes.txt\n");
    writeFile("data/schemas/quakes.txt", "query;=" + quakeQuery + "\nnormalization;=" + quakeSettings + "\n");

    DataWrapper wrapper("http://127.0.0.1/" + feedName);
    QVERIFY(wrapper.transformFeed());
    QCOMPARE(wrapper.queuedTuples(), (Tuples{"0.500 0.500 0.750", "0.000 1.000 0.000"}));
    // After success the archive is deleted, unless it shares its name with the member, in which
    // case extraction has already replaced it.
    QCOMPARE(QFile::exists("data/" + feedName), feedName == member);
    QVERIFY(QFile::exists("data/" + member));
}

QTEST_GUILESS_MAIN(tst_TransformFeed)
#include "tst_transformfeed.moc"
