/*
 * Drives RealTimeGenerator with a clock the test sets through ManualClock::value, so each step()
 * sees a chosen time. The generator takes an interval in milliseconds, a tuple count per step and
 * a data source it owns. Once the interval has passed since it was created or last emitted, step()
 * pulls that many records and writes one tuple message to its socket. received() drains the
 * loopback pair and decodes what was sent, so the tests can check send times, tuple timestamps,
 * record order and message lengths. CountingDataSource numbers its records, which makes the order
 * of next() calls visible.
 */
#include "EngineTestSupport.h"

#include "operator/source/generator/RealTimeGenerator.h"
#include "operator/source/generator/data_source/LineFileDataSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A data source of numbered records "r0", "r1", ...
class CountingDataSource : public DataSource
{
public:
    // Each call returns the next numbered record, and count then equals the number of records
    // pulled so far.
    QByteArray next() override { return "r" + QByteArray::number(count++); }
    void close() override { closed = true; }
    int count = 0;
    bool closed = false;
};

} // namespace

class tst_RealTimeGenerator : public QObject
{
    Q_OBJECT

private:
    // Waits 100 ms for bytes on the receiving side and decodes them. A parse failure or leftover
    // bytes only print a warning, so callers depend on the message count to catch them.
    QVector<DecodedMessage> received(LoopbackPair &pair)
    {
        QByteArray bytes = pair.drain(100);
        QVector<DecodedMessage> messages;
        if (!takeTupleMessages(bytes, messages) || !bytes.isEmpty())
            qWarning("malformed tuple stream");
        return messages;
    }

private slots:
    void emitsWhenTheIntervalHasPassed()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        // The clock starts at 1000, so with a 6000 ms interval the first emission is due at 7000.
        ManualClock clock(1000);
        RealTimeGenerator generator(6000, 3, std::make_unique<CountingDataSource>());
        generator.setSocket(pair.sending);

        ManualClock::value = 6999;
        // At 6999 one millisecond remains, so step() sends nothing.
        QCOMPARE(generator.msUntilNextStep(), 1);
        generator.step();
        QCOMPARE(received(pair).size(), 0);

        ManualClock::value = 7000; // exactly the interval: emits
        QCOMPARE(generator.msUntilNextStep(), 0);
        generator.step();
        QVector<DecodedMessage> messages = received(pair);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].sendTime, qint64(7000));
        QCOMPARE(messages[0].tupleCount, 3);
        for (int i = 0; i < 3; ++i) {
            // Every tuple in the block carries the emission time as its timestamp.
            QCOMPARE(messages[0].tuples[i].timestamp, qint64(7000));
            QCOMPARE(messages[0].tuples[i].data, "r" + QByteArray::number(i));
        }

        // The next interval counts from the end of that emission.
        ManualClock::value = 12999;
        generator.step();
        QCOMPARE(received(pair).size(), 0);
        ManualClock::value = 13000;
        generator.step();
        messages = received(pair);
        QCOMPARE(messages.size(), 1);
        // r0 to r2 went out in the first block, so the second block starts at r3.
        QCOMPARE(messages[0].tuples[0].data, QByteArray("r3"));
    }

    void slowDownLengthensTheInterval()
    {
        ManualClock clock(0);
        auto data = std::make_unique<CountingDataSource>();
        CountingDataSource *counting = data.get();
        RealTimeGenerator generator(6000, 2, std::move(data));
        for (int i = 0; i < 3; ++i)
            generator.slowDown();
        // Three slowDown() calls raise the interval from 6000 to 6030, 10 ms each, so a step at
        // 6029 is still too early.
        QCOMPARE(generator.currentInterval(), 6030);
        ManualClock::value = 6029;
        generator.step();
        QCOMPARE(counting->count, 0);
        ManualClock::value = 6030;
        generator.step(); // no socket: the message is dropped, the lines are still taken
        // Two records were pulled even though no socket was set, which shows that reading happens
        // whether or not the message can be sent.
        QCOMPARE(counting->count, 2);
        generator.closeInput();
        QVERIFY(counting->closed);
    }

    void blocksContinueTheCycleOfTheFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("three.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("L0\nL1\nL2\n");
        file.close();
        auto data = std::make_unique<LineFileDataSource>(file.fileName());
        QVERIFY(data->isLoaded());

        LoopbackPair pair;
        QVERIFY(pair.open());
        ManualClock clock(0);
        RealTimeGenerator generator(6000, 500, std::move(data));
        generator.setSocket(pair.sending);
        ManualClock::value = 6000;
        generator.step();
        ManualClock::value = 12000;
        generator.step();
        const QVector<DecodedMessage> messages = received(pair);
        QCOMPARE(messages.size(), 2);
        int line = 0;
        for (const DecodedMessage &message : messages) {
            QCOMPARE(message.tupleCount, 500);
            for (const DecodedTuple &tuple : message.tuples)
                QCOMPARE(tuple.data, "L" + QByteArray::number(line++ % 3) + ' ');
        }
        QCOMPARE(messages[1].tuples[0].data, QByteArray("L2 "));
    }

    void tuplesPerStep_data()
    {
        QTest::addColumn<int>("tuplesPerStep");
        QTest::addColumn<int>("expectedTuples");
        QTest::addColumn<int>("messageLength");
        // A message with no tuples is 12 bytes long. The single tuple "r0" brings it to 26,
        // written here as 12 + 12 + 2.
        QTest::newRow("one") << 1 << 1 << 12 + 12 + 2;
        // A zero or negative count still sends one message when it is due, but with no tuples in
        // it.
        QTest::newRow("zero") << 0 << 0 << 12;
        QTest::newRow("negative") << -4 << 0 << 12;
    }
    void tuplesPerStep()
    {
        QFETCH(int, tuplesPerStep);
        QFETCH(int, expectedTuples);
        QFETCH(int, messageLength);
        LoopbackPair pair;
        QVERIFY(pair.open());
        ManualClock clock(0);
        RealTimeGenerator generator(10, tuplesPerStep, std::make_unique<CountingDataSource>());
        generator.setSocket(pair.sending);
        ManualClock::value = 10;
        generator.step();
        const QVector<DecodedMessage> messages = received(pair);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].tupleCount, expectedTuples);
        QCOMPARE(messages[0].messageLength, messageLength);
    }

    void consumeATupleSendsOneTupleNow()
    {
        LoopbackPair pair;
        QVERIFY(pair.open());
        ManualClock clock(42);
        RealTimeGenerator generator(6000, 500, std::make_unique<CountingDataSource>());
        generator.setSocket(pair.sending);
        // ConsumeATuple sends a one-tuple message at once, without waiting for the 6000 ms
        // interval, and stamps it with the current clock value of 42.
        QVERIFY(generator.ConsumeATuple());
        const QVector<DecodedMessage> messages = received(pair);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].tupleCount, 1);
        QCOMPARE(messages[0].tuples[0].timestamp, qint64(42));
        QCOMPARE(messages[0].tuples[0].data, QByteArray("r0"));
    }
};

QTEST_GUILESS_MAIN(tst_RealTimeGenerator)
#include "tst_realtimegenerator.moc"
