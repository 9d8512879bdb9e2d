/*
 * Checks how DataWrapper reads the source configuration and the schema file it names for an
 * address. Each test runs in a fresh temporary folder that init makes the current directory,
 * because the wrapper reads "./data/source.config" and data/schemas relative to it. configLines
 * writes raw config text and compares the whole address-to-schema map that sourceConfig returns.
 * The schema tests write a one-line config that maps an address to feed.txt, then compare the
 * values that readSchema returns.
 */
#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// The source configuration ("./data/source.config") and the schema files of web sources.
class tst_SourceConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configLines_data();
    void configLines();
    void missingConfigLogsTwoMessages();

    void schemaValues_data();
    void schemaValues();
    void schemaEditTakesEffectAtNextRead();
    void schemaWithoutMapOrEntryIsEmpty();

private:
    // Owned by the test object: created in init and deleted in cleanup, which also removes
    // everything the test wrote.
    QTemporaryDir *dir = nullptr;
    // The directory to return to. cleanup restores it before dir is deleted, so the process never
    // sits in a removed folder.
    QString previousDir;
};

// Runs before every test function and every data row, so no config or schema file carries over
// from one case to the next.
void tst_SourceConfig::init()
{
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    QVERIFY(QDir().mkpath("data/schemas"));
}

void tst_SourceConfig::cleanup()
{
    QDir::setCurrent(previousDir);
    // Deleting a QTemporaryDir removes its folder recursively.
    delete dir;
    dir = nullptr;
}

using StringMap = QMap<QString, QString>;

// Going by the rows, a line is split on single spaces. Field 2, after its first '=', is the
// address, and field 3, after its first '=', is the schema file. A line with fewer than three
// fields is skipped.
void tst_SourceConfig::configLines_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<StringMap>("expected");

    QTest::newRow("one feed") << QByteArray("quakes url=http://h/q.xml schema=quakes.txt\n")
                              << StringMap{{"http://h/q.xml", "quakes.txt"}};
    QTest::newRow("no '=' in field 2: whole field is the key")
        << QByteArray("quakes http://h/q.xml schema=quakes.txt\n") << StringMap{{"http://h/q.xml", "quakes.txt"}};
    QTest::newRow("two spaces make field 2 empty")
        << QByteArray("quakes  url=http://h/q.xml schema=quakes.txt\n") << StringMap{{"", "http://h/q.xml"}};
    QTest::newRow("'=' of a query part is kept")
        << QByteArray("t url=http://h/get.xml?id=3&x=a=b schema=t.txt\n")
        << StringMap{{"http://h/get.xml?id=3&x=a=b", "t.txt"}};
    QTest::newRow("later duplicate wins")
        << QByteArray("a url=http://h/q.xml schema=first.txt\nb url=http://h/q.xml schema=second.txt\n")
        << StringMap{{"http://h/q.xml", "second.txt"}};
    QTest::newRow("CR LF line ends")
        << QByteArray("a url=http://h/a.xml schema=a.txt\r\nb url=http://h/b.xml schema=b.txt\r\n")
        << StringMap{{"http://h/a.xml", "a.txt"}, {"http://h/b.xml", "b.txt"}};
    QTest::newRow("fourth and later fields ignored")
        << QByteArray("a url=http://h/a.xml schema=a.txt extra more\n") << StringMap{{"http://h/a.xml", "a.txt"}};
    QTest::newRow("short and empty lines skipped")
        << QByteArray("a url=http://h/a.xml\n\nb url=http://h/b.xml schema=b.txt\n")
        << StringMap{{"http://h/b.xml", "b.txt"}};
    // A tab does not separate fields, so "a\turl=x" is all of field 1 and the real url is field 2.
    QTest::newRow("no line end at the end, tab is ordinary")
        << QByteArray("a\turl=x url=http://h/a.xml schema=a.txt") << StringMap{{"http://h/a.xml", "a.txt"}};
}

// The address given to the constructor does not filter the map. Rows whose lines name other
// addresses still appear whole in sourceConfig.
void tst_SourceConfig::configLines()
{
    QFETCH(QByteArray, config);
    QFETCH(StringMap, expected);
    writeFile("data/source.config", config);
    DataWrapper wrapper("http://h/q.xml");
    QCOMPARE(wrapper.sourceConfig(), expected);
}

void tst_SourceConfig::missingConfigLogsTwoMessages()
{
    // No config is written, so the constructor logs both messages. ignoreMessage must be
    // registered before the call that logs, and QtTest fails the test if an ignored message never
    // arrives.
    QTest::ignoreMessage(QtDebugMsg, "file  \"./data/source.config\" not found!\n");
    QTest::ignoreMessage(QtDebugMsg, "file  \"./data/source.config\" cannot open!\n");
    DataWrapper wrapper("http://h/q.xml");
    QVERIFY(wrapper.sourceConfig().isEmpty());
    // With an empty map, readSchema logs this line and returns no values.
    QTest::ignoreMessage(QtDebugMsg, "url_file map is empty\n");
    QVERIFY(wrapper.readSchema().isEmpty());
}

// Going by the rows, each line gives one value: the text after the first ';=' up to the next ';='
// or the line end. The name before ';=' is not used, and values keep the order of their lines.
void tst_SourceConfig::schemaValues_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("query and settings")
        << QByteArray("query;=for $x in doc($myDoc)//a return string($x)\nnorm;=0 10\n")
        << QStringList{"for $x in doc($myDoc)//a return string($x)", "0 10"};
    // "q;=A;=B" yields "A", because the second ';=' ends the value.
    QTest::newRow("value ends at the second ';='") << QByteArray("q;=A;=B\nn;=C\n") << QStringList{"A", "C"};
    QTest::newRow("value is not trimmed") << QByteArray("q;= A \nn;=0 10 \n") << QStringList{" A ", "0 10 "};
    QTest::newRow("three lines give three values") << QByteArray("q;=A\nn;=B\nx;=C\n") << QStringList{"A", "B", "C"};
    QTest::newRow("CR LF line ends") << QByteArray("q;=A\r\nn;=B\r\n") << QStringList{"A", "B"};
    QTest::newRow("line without ';=' skipped") << QByteArray("q;=A\nnothing here\nn;=B\n") << QStringList{"A", "B"};
    // The last line has no line end and is still read; "q;=" yields an empty string, not a skipped
    // line.
    QTest::newRow("empty value") << QByteArray("q;=\nn;=B") << QStringList{"", "B"};
}

void tst_SourceConfig::schemaValues()
{
    QFETCH(QByteArray, schema);
    QFETCH(QStringList, expected);
    // Maps the address to feed.txt, which the wrapper then looks up under data/schemas.
    writeFile("data/source.config", "feed url=http://h/feed.xml schema=feed.txt\n");
    writeFile("data/schemas/feed.txt", schema);
    DataWrapper wrapper("http://h/feed.xml");
    QCOMPARE(wrapper.readSchema(), expected);
}

// readSchema reads the file again on every call, so an edit made after construction shows in the
// next result.
void tst_SourceConfig::schemaEditTakesEffectAtNextRead()
{
    writeFile("data/source.config", "feed url=http://h/feed.xml schema=feed.txt\n");
    writeFile("data/schemas/feed.txt", "q;=A\nn;=B\n");
    DataWrapper wrapper("http://h/feed.xml");
    QCOMPARE(wrapper.readSchema(), QStringList({"A", "B"}));
    writeFile("data/schemas/feed.txt", "q;=C\nn;=D\n");
    QCOMPARE(wrapper.readSchema(), QStringList({"C", "D"}));
}

void tst_SourceConfig::schemaWithoutMapOrEntryIsEmpty()
{
    // The config knows only other.xml, so feed.txt exists but no entry leads to it from feed.xml.
    writeFile("data/source.config", "feed url=http://h/other.xml schema=feed.txt\n");
    writeFile("data/schemas/feed.txt", "q;=A\nn;=B\n");
    DataWrapper unknown("http://h/feed.xml");
    QVERIFY(unknown.readSchema().isEmpty());
    // Case-sensitive, no normalisation of the address.
    DataWrapper differentCase("http://h/OTHER.xml");
    QVERIFY(differentCase.readSchema().isEmpty());
    DataWrapper known("http://h/other.xml");
    // The exact address finds feed.txt, whose two lines give two values.
    QCOMPARE(known.readSchema().size(), 2);
}

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(tst_SourceConfig)
#include "tst_sourceconfig.moc"
