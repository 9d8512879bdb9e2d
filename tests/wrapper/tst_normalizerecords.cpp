/*
 * Checks DataWrapper::normalizeRecords. It takes a query result with one record per line and
 * white-space-separated fields, plus settings whose first two white-space groups are
 * comma-separated minimums and maximums. Each field is scaled to (value − min) / (max − min),
 * clamped to [0, 1], and formatted with three decimals. The scaled record is queued as one tuple.
 * The rows pin down trimming, empty lines, number parsing, degenerate or overflowing bounds, and
 * when the call returns false. The last test checks Normalizer::formatValue against
 * QString::number.
 */
#include "wrapper/DataWrapper.h"
#include "wrapper/Normalizer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

// Query results turned into normalised three-decimal tuples.
class tst_NormalizeRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void records_data();
    void records();
    void mismatchLogsAndKeepsEarlierTuples();
    void newTuplesQueueBehindWaitingOnes();
    void formattingMatchesQt();

private:
    // One directory serves the whole case, because no test writes files.
    QTemporaryDir dir;
    QString previousDir;
};

void tst_NormalizeRecords::initTestCase()
{
    // No source configuration here: the wrapper only needs to exist.
    previousDir = QDir::currentPath();
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
}

void tst_NormalizeRecords::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
}

using Tuples = QList<QByteArray>;

void tst_NormalizeRecords::records_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Tuples>("tuples");

    // Trace of the first record: (5−0)/10 = 0.5, (0+180)/360 = 0.5 and (45+90)/180 = 0.75. The
    // second record contains "x", which is not a number, so it is dropped.
    QTest::newRow("worked example") << "0,-180,-90 10,180,90" << "5 0 45\n12 -200 x" << true
                                    << Tuples{"0.500 0.500 0.750"};
    // 12 is above 10 and clamps to 1.000, and −200 clamps to 0.000. Values exactly at a bound give
    // 0.000 or 1.000.
    QTest::newRow("clamped to 0.000 and 1.000, bounds exact")
        << "0,-180 10,180" << "12 -200\n0 180\n10 -180" << true << Tuples{"1.000 0.000", "0.000 1.000", "1.000 0.000"};
    QTest::newRow("records trimmed, CR LF")
        << "0,0 10,10" << "  5 5 \r\n\t1 2\r\n" << true << Tuples{"0.500 0.500", "0.100 0.200"};
    QTest::newRow("serialised sequence: leading spaces") << "0,0 10,10" << "1 2\n 3 4\n 5 6\n" << true
                                                         << Tuples{"0.100 0.200", "0.300 0.400", "0.500 0.600"};
    QTest::newRow("empty result, one field: nothing, true") << "0 10" << "" << true << Tuples{};
    QTest::newRow("blank result, one field") << "0 10" << " \n " << true << Tuples{};
    // With two fields configured, an empty result is a failure. With one field it is simply no
    // records.
    QTest::newRow("empty result, two fields: false") << "0,0 1,1" << "" << false << Tuples{};
    // The empty line makes the call return false, yet "5 5" before it stays queued. Nothing after
    // the empty line is queued.
    QTest::newRow("empty line between records: false") << "0,0 10,10" << "5 5\n\n6 6" << false
                                                        << Tuples{"0.500 0.500"};
    QTest::newRow("empty line, one field: dropped") << "0 10" << "5\n\n6" << true << Tuples{"0.500", "0.600"};
    // "1  1" splits into three fields with an empty middle one. That matches three settings, but
    // the empty field is not a number, so the record is dropped.
    QTest::newRow("two spaces, counts match: dropped") << "0,0,0 1,1,1" << "1  1\n1 0 1" << true
                                                       << Tuples{"1.000 0.000 1.000"};
    QTest::newRow("two spaces, counts differ: false") << "0,0 1,1" << "1  1" << false << Tuples{};
    // Rejected forms: a decimal comma, hexadecimal, the word "infinity" and an exponent with no
    // digits.
    QTest::newRow("not a number dropped, others kept") << "0 10" << "abc\n5\n1,5\n0x5\ninfinity\n1e\n7" << true
                                                       << Tuples{"0.500", "0.700"};
    QTest::newRow("nan is not a number") << "0 10" << "nan\n5" << true << Tuples{"0.500"};
    // "inf" and "-inf" parse in any case and clamp to 1.000 and 0.000. −1e999 also lands at 0.000.
    QTest::newRow("infinity clamps") << "0,0 10,10" << "inf -inf\n+INF -1e999" << true << Tuples{"1.000 0.000"};
    // ".5" gives 0.5/10 = 0.050, "-0" prints as 0.000 and "+-5" is dropped.
    QTest::newRow("signs, exponent, bare point") << "0 10" << "+5\n5e0\n.5\n-0\n+-5" << true
                                                 << Tuples{"0.500", "0.500", "0.050", "0.000"};
    // When min equals max, every value gives 0.000, whether it is 7 or 3.
    QTest::newRow("minimum equal to maximum: 0.000") << "5,0 5,10" << "7 5\n3 5" << true
                                                     << Tuples{"0.000 0.500", "0.000 0.500"};
    QTest::newRow("minimum above maximum: 1.000") << "10 0" << "5" << true << Tuples{"1.000"};
    // max − min overflows a double here, yet values still scale. For example, 0 in the third field
    // gives exactly 0.500, and the second field's min above max gives 1.000.
    QTest::newRow("bounds whose range overflows a double") << "-1e308,1e308,-1.7e308 1e308,-1e308,1.7e308"
                                                           << "1e308 5 0\n-1e308 5 1.7e308" << true
                                                           << Tuples{"1.000 1.000 0.500", "0.000 1.000 1.000"};
    QTest::newRow("minimum above maximum, range overflows") << "5,1e308 5,-1e308 ignored" << "5 1e300" << true
                                                             << Tuples{"0.000 1.000"};
    // An unparsable "x" counts as 0, so (5−0)/10 = 0.500.
    QTest::newRow("unparsable setting counts as 0") << "x 10" << "5" << true << Tuples{"0.500"};
    QTest::newRow("settings: group white space, third piece ignored")
        << "\t0,0 10,10\t junk" << "5 10" << true << Tuples{"0.500 1.000"};
    QTest::newRow("settings: one group only") << "0,0" << "1 1" << false << Tuples{};
    QTest::newRow("settings: empty") << "" << "1" << false << Tuples{};
    // 0.0625 and 0.3125 are exact binary halfway cases and round up, to 0.063 and 0.313.
    QTest::newRow("halfway rounds up, like QString::number") << "0 1" << "0.0625\n0.3125\n0.0005" << true
                                                              << Tuples{"0.063", "0.313", "0.001"};
}

void tst_NormalizeRecords::records()
{
    QFETCH(QString, settings);
    QFETCH(QString, result);
    QFETCH(bool, ok);
    QFETCH(Tuples, tuples);

    DataWrapper wrapper("http://127.0.0.1/feed.xml");
    QCOMPARE(wrapper.normalizeRecords(result, settings), ok);
    QCOMPARE(wrapper.queuedTuples(), tuples);
    // Tuples carry neither a trailing space nor a line end.
    for (const QByteArray &tuple : wrapper.queuedTuples()) {
        QVERIFY(!tuple.endsWith(' '));
        QVERIFY(!tuple.endsWith('\n'));
    }
}

void tst_NormalizeRecords::mismatchLogsAndKeepsEarlierTuples()
{
    DataWrapper wrapper("http://127.0.0.1/feed.xml");
    // Debug output on a count mismatch: the minimum and maximum lists, then the record's field
    // count (3) followed by the number of minimums and maximums.
    QTest::ignoreMessage(QtDebugMsg, "mins maxs  (\"0\", \"0\") \n (\"1\", \"1\") \n");
    QTest::ignoreMessage(QtDebugMsg, "3   2   2 \n");
    QTest::ignoreMessage(QtDebugMsg, "Normalization failed due to wrong settings for min and max\n");
    QVERIFY(!wrapper.normalizeRecords("1 1\n0 1 1\n0 0", "0,0 1,1"));
    // The first record is queued before the mismatch. The valid "0 0" after the mismatch is never
    // queued, so processing stops there.
    QCOMPARE(wrapper.queuedTuples(), Tuples{"1.000 1.000"});
}

void tst_NormalizeRecords::newTuplesQueueBehindWaitingOnes()
{
    DataWrapper wrapper("http://127.0.0.1/feed.xml");
    QVERIFY(wrapper.normalizeRecords("1\n2", "0 10"));
    QVERIFY(wrapper.normalizeRecords("3", "0 10"));
    // A second call appends its tuples behind those still waiting.
    QCOMPARE(wrapper.queuedTuples(), (Tuples{"0.100", "0.200", "0.300"}));
}

void tst_NormalizeRecords::formattingMatchesQt()
{
    // Fixed seed, so a failing value reproduces on every run.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    // All 20001 multiples of 1/20000 across [0, 1], the range that normalisation produces.
    for (int i = 0; i <= 20000; ++i)
        values.push_back(i / 20000.0);
    for (int i = 0; i < 20000; ++i)
        values.push_back(unit(random));
    // Edge values: 1.0, the double just below it, 0.9995, and the double just below 0.0005.
    values.push_back(1.0);
    values.push_back(std::nextafter(1.0, 0.0));
    values.push_back(0.9995);
    values.push_back(std::nextafter(0.0005, 0.0));
    for (double value : values) {
        // formatValue fills exactly five characters, "d.ddd", with no terminator, so the
        // comparison uses an explicit length.
        char text[5];
        Normalizer::formatValue(value, text);
        QCOMPARE(QByteArray(text, 5), QString::number(value, 'f', 3).toLatin1());
    }
}

QTEST_GUILESS_MAIN(tst_NormalizeRecords)
#include "tst_normalizerecords.moc"
