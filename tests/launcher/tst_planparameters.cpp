/*
 * Each row feeds planParameterError four texts (window, slide, range, count) and compares the
 * message it returns with the expected one, where an empty expected string means all four were
 * accepted. The rows are grouped by the message they expect. Several rows hold two or more faults
 * at once, and these pin which failure is reported first.
 */
#include "QueryPlanParameters.h"

#include <QtTest>

// The six checks of the four parameter texts, in their order, with their boundaries.
class tst_PlanParameters : public QObject
{
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
};

void tst_PlanParameters::checks_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("slide");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("error");

    // Messages are compared exactly, so any change to the wording in planParameterError must be
    // copied here.
    const QString numbers = QStringLiteral("Only numbers are allowed");
    const QString slideBigger = QStringLiteral("Slide size must be smaller than window size");
    const QString notPositive = QStringLiteral("window and slide size must be positive numbers");
    const QString badRange = QStringLiteral("Range can only be numbers between [0,1]");
    const QString countBigger = QStringLiteral("Count must be smaller than window size");
    const QString countNotPositive = QStringLiteral("Count must be a positive number");

    QTest::newRow("defaults") << "1000" << "100" << "0.02" << "10" << QString();
    QTest::newRow("all equal, range 1") << "100" << "100" << "1" << "100" << QString();
    // Range 0 and range 1 both pass, so both ends of [0,1] are inclusive.
    QTest::newRow("range 0") << "100" << "100" << "0" << "100" << QString();
    QTest::newRow("range typed 0.020") << "1000" << "100" << "0.020" << "10" << QString();
    // Window, slide and count all equal 1 and pass, so only a slide or count strictly larger than
    // the window fails.
    QTest::newRow("window 1") << "1" << "1" << "0.5" << "1" << QString();

    QTest::newRow("empty window") << "" << "100" << "0.02" << "10" << numbers;
    QTest::newRow("empty slide") << "1000" << "" << "0.02" << "10" << numbers;
    QTest::newRow("empty range") << "1000" << "100" << "" << "10" << numbers;
    QTest::newRow("empty count") << "1000" << "100" << "0.02" << "" << numbers;
    QTest::newRow("12a window") << "12a" << "100" << "0.02" << "10" << numbers;
    QTest::newRow("12a slide") << "1000" << "12a" << "0.02" << "10" << numbers;
    QTest::newRow("12a range") << "1000" << "100" << "12a" << "10" << numbers;
    QTest::newRow("12a count") << "1000" << "100" << "0.02" << "12a" << numbers;
    QTest::newRow("ten") << "ten" << "100" << "0.02" << "10" << numbers;
    // A decimal window and 2147483648, one past 2147483647, both get the numbers message, not a
    // size message: the window text must convert to an integer that fits.
    QTest::newRow("decimal window") << "100.5" << "100" << "0.02" << "10" << numbers;
    QTest::newRow("window beyond 32 bits") << "2147483648" << "100" << "0.02" << "10" << numbers;
    // Window 0, slide 200 above it and range 2 would each fail a later check, yet the bad count
    // text "x" is reported.
    QTest::newRow("numbers first: bad text beats other failures") << "0" << "200" << "2" << "x" << numbers;

    QTest::newRow("slide bigger, not check 3") << "100" << "200" << "0.02" << "10" << slideBigger;
    // Window -5 is below slide 1, so the comparison runs before the positivity check and reports
    // the slide message.
    QTest::newRow("slide bigger than negative window") << "-5" << "1" << "0.02" << "10" << slideBigger;

    // Equal sizes pass the comparison, so 0 and 0 reach the positivity check.
    QTest::newRow("window and slide 0") << "0" << "0" << "0.02" << "10" << notPositive;
    QTest::newRow("slide 0") << "100" << "0" << "0.02" << "10" << notPositive;
    QTest::newRow("slide negative") << "100" << "-1" << "0.02" << "10" << notPositive;

    QTest::newRow("range -0.1") << "100" << "10" << "-0.1" << "10" << badRange;
    QTest::newRow("range 1.5") << "100" << "10" << "1.5" << "10" << badRange;
    // "nan" and "inf" get the range message rather than the numbers message, so they convert as
    // numbers and fail only the [0,1] bounds.
    QTest::newRow("range nan") << "100" << "10" << "nan" << "10" << badRange;
    QTest::newRow("range inf") << "100" << "10" << "inf" << "10" << badRange;
    // Range 7 and count 150 above window 100 both fail, and the range message wins.
    QTest::newRow("range checked before count") << "100" << "10" << "7" << "150" << badRange;

    QTest::newRow("count 150 over window 100") << "100" << "10" << "0.5" << "150" << countBigger;
    // Count 0 is not above window 100, so it reaches the positivity check.
    QTest::newRow("count 0") << "100" << "10" << "0.5" << "0" << countNotPositive;
    QTest::newRow("count negative") << "100" << "10" << "0.5" << "-3" << countNotPositive;
}

void tst_PlanParameters::checks()
{
    QFETCH(QString, window);
    QFETCH(QString, slide);
    QFETCH(QString, range);
    QFETCH(QString, count);
    QFETCH(QString, error);

    QCOMPARE(planParameterError(window, slide, range, count), error);
}

QTEST_GUILESS_MAIN(tst_PlanParameters)
#include "tst_planparameters.moc"
