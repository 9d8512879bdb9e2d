/*
 * Tests two helpers. replaceFirstPlaceholder edits a byte-array plan in place and returns whether
 * the placeholder was found. templateFileName maps a source index and a summarize flag to a
 * template file name. The replacement rows pin plain byte matching, case, Latin-1 encoding of the
 * value and embedded NUL bytes.
 */
#include "QueryPlanTemplate.h"

#include <QtTest>

// Filling one placeholder of a plan: first occurrence only, every other byte untouched.
class tst_PlanTemplate : public QObject
{
    Q_OBJECT

private slots:
    void replaceFirst_data();
    void replaceFirst();
    void templateNames_data();
    void templateNames();
};

void tst_PlanTemplate::replaceFirst_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QByteArray>("placeholder");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("only the first of two")
        << QByteArray("a=??windowSize\r\nb=??windowSize\r\n") << QByteArray(Placeholder::windowSize)
        << "1000" << true << QByteArray("a=1000\r\nb=??windowSize\r\n");
    QTest::newRow("CR LF and lone CR kept")
        << QByteArray("x\r\ny=??slideSize\r\n\rz\n") << QByteArray(Placeholder::slideSize)
        << "100" << true << QByteArray("x\r\ny=100\r\n\rz\n");
    QTest::newRow("text as typed, not reformatted")
        << QByteArray("r=??rangeThreshold\r\n") << QByteArray(Placeholder::rangeThreshold)
        << "0.020" << true << QByteArray("r=0.020\r\n");
    QTest::newRow("at byte 0, nothing after")
        << QByteArray("??SchemaId") << QByteArray(Placeholder::schemaId) << "23" << true << QByteArray("23");
    QTest::newRow("longer placeholder with a shared prefix untouched")
        << QByteArray("??SourceNameX ??SourceName") << QByteArray(Placeholder::sourceName)
        << "RealTraffic" << true << QByteArray("RealTrafficX ??SourceName");
    QTest::newRow("case matters")
        << QByteArray("o=??OutputMode ??outputmode") << QByteArray(Placeholder::outputMode)
        << "1" << true << QByteArray("o=??OutputMode 1");
    // U+00E9 comes out as the single byte 0xE9, so the value is written as Latin-1, not UTF-8.
    QTest::newRow("Latin-1 value")
        << QByteArray("n=??SourceName;") << QByteArray(Placeholder::sourceName)
        << QString::fromUtf8("caf\xc3\xa9") << true << QByteArray("n=caf\xe9;");
    // Explicit lengths keep the NULs: 1+1+16+1+1 = 20 bytes in, 6 bytes out. The literal is split
    // after "\0" so that "10" is not read as part of an octal escape.
    QTest::newRow("bytes around a NUL kept")
        << QByteArray("a\0??countThreshold\0b", 20) << QByteArray(Placeholder::countThreshold)
        << "10" << true << QByteArray("a\0" "10\0b", 6);
    // The plan spells "windowsize" with a lower-case s, so nothing matches, false is returned and
    // the bytes stay as they were.
    QTest::newRow("missing placeholder leaves the plan alone")
        << QByteArray("w=??windowsize\r\n") << QByteArray(Placeholder::windowSize)
        << "1000" << false << QByteArray("w=??windowsize\r\n");
    // An empty value simply deletes the placeholder.
    QTest::newRow("empty value")
        << QByteArray("[??slideSize]") << QByteArray(Placeholder::slideSize) << "" << true << QByteArray("[]");
}

void tst_PlanTemplate::replaceFirst()
{
    QFETCH(QByteArray, plan);
    QFETCH(QByteArray, placeholder);
    QFETCH(QString, value);
    QFETCH(bool, found);
    QFETCH(QByteArray, expected);

    // The plan is passed by reference, so both the return value and the edited bytes are checked.
    QCOMPARE(replaceFirstPlaceholder(plan, placeholder, value), found);
    QCOMPARE(plan, expected);
}

void tst_PlanTemplate::templateNames_data()
{
    QTest::addColumn<int>("sourceIndex");
    QTest::addColumn<bool>("summarize");
    QTest::addColumn<QString>("name");

    // Indices 0 and 1 share the dim_3 prefix and index 2 uses dim_4. Index -1 yields only
    // "_sum.txt", so an unmatched index adds no prefix.
    QTest::newRow("ORCL") << 0 << false << "dim_3_no_sum.txt";
    QTest::newRow("ORCL sum") << 0 << true << "dim_3_sum.txt";
    QTest::newRow("Traffic") << 1 << false << "dim_3_no_sum.txt";
    QTest::newRow("Traffic sum") << 1 << true << "dim_3_sum.txt";
    QTest::newRow("Earthquake") << 2 << false << "dim_4_no_sum.txt";
    QTest::newRow("Earthquake sum") << 2 << true << "dim_4_sum.txt";
    QTest::newRow("no source") << -1 << true << "_sum.txt";
}

void tst_PlanTemplate::templateNames()
{
    QFETCH(int, sourceIndex);
    QFETCH(bool, summarize);
    QFETCH(QString, name);

    QCOMPARE(templateFileName(sourceIndex, summarize), name);
}

QTEST_GUILESS_MAIN(tst_PlanTemplate)
#include "tst_plantemplate.moc"
