/*
 * Tests TupleStreamDecoder on the tuple message format. A message is a 32-bit big-endian body
 * length, then a 64-bit send time and a 32-bit tuple count. Each tuple follows as a 64-bit
 * timestamp and a 32-bit length, then the bytes. The message helper builds the same layout with
 * QDataStream, so encoder and decoder are checked against each other. decodeMessage decodes one
 * message from raw bytes. A decoder object instead buffers appended pieces or device reads and
 * hands out messages one at a time through next, and once it reports Bad it stays Bad.
 */
#include "TupleStreamDecoder.h"

#include <QBuffer>
#include <QtTest>

namespace {

// The two-tuple block of a replayed file: tuples "a,1 " and "b,2 ", both stamped 700,
// sent at 701.
const QByteArray workedExample = QByteArray::fromHex(
    "0000002c" "00000000000002bd" "00000002"
    "00000000000002bc" "00000004" "612c3120"
    "00000000000002bc" "00000004" "622c3220");

// QDataStream writes big-endian by default and writes a QByteArray as a 32-bit length followed by
// its bytes, using 0xFFFFFFFF for a null array. The body is built first so that its size can lead.
QByteArray message(qint64 sendTime, const QList<QPair<qint64, QByteArray>> &tuples)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream << sendTime << qint32(tuples.size());
    for (const auto &tuple : tuples)
        stream << tuple.first << tuple.second;
    QByteArray bytes;
    QDataStream head(&bytes, QIODevice::WriteOnly);
    head << qint32(body.size());
    return bytes + body;
}

} // namespace

class TestTupleStreamDecoder : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleDecodesExactly();
    void everyCutIsIncomplete();
    void messagesBackToBackAcrossPieces_data();
    void messagesBackToBackAcrossPieces();
    void specialTuples();
    void rejectsBadLengths_data();
    void rejectsBadLengths();
    void badIsFinal();
    void readsFromDevice();
};

void TestTupleStreamDecoder::workedExampleDecodesExactly()
{
    // 4 length bytes + 44 body bytes, where the body is 8 send time + 4 count + 2 × (8 timestamp +
    // 4 length + 4 data).
    QCOMPARE(workedExample.size(), 48);
    const auto result = TupleStreamDecoder::decodeMessage(workedExample.constData(), workedExample.size());
    QCOMPARE(result.status, TupleStreamDecoder::Status::Message);
    QCOMPARE(result.message.wireSize, 48);
    QCOMPARE(result.message.sendTime, qint64(701));
    QCOMPARE(result.message.tuples.size(), 2);
    QCOMPARE(result.message.tuples.at(0).timestamp, qint64(700));
    QCOMPARE(result.message.tuples.at(0).data, QByteArray("a,1 "));
    QCOMPARE(result.message.tuples.at(1).timestamp, qint64(700));
    QCOMPARE(result.message.tuples.at(1).data, QByteArray("b,2 "));

    // The encoder's view of the same message, as Qt's stream writes it.
    QCOMPARE(message(701, {{700, "a,1 "}, {700, "b,2 "}}), workedExample);
}

void TestTupleStreamDecoder::everyCutIsIncomplete()
{
    // Every prefix, from 0 bytes to 47, must be Incomplete rather than Bad or a message.
    for (int cut = 0; cut < workedExample.size(); ++cut) {
        const auto result = TupleStreamDecoder::decodeMessage(workedExample.constData(), cut);
        QVERIFY2(result.status == TupleStreamDecoder::Status::Incomplete, qPrintable(QString::number(cut)));
    }
}

void TestTupleStreamDecoder::messagesBackToBackAcrossPieces_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("seventeen bytes") << 17;
    QTest::newRow("all at once") << 1000;
}

void TestTupleStreamDecoder::messagesBackToBackAcrossPieces()
{
    QFETCH(int, pieceSize);
    // An empty message is 4 + 8 + 4 = 16 bytes and the single one is 16 + 8 + 4 + 1 = 29, so the
    // stream is 48 + 16 + 29 = 93 bytes.
    const QByteArray empty = message(-1, {});
    const QByteArray single = message(5, {{4, "x"}});
    const QByteArray stream = workedExample + empty + single;

    TupleStreamDecoder decoder;
    QVector<TupleMessage> messages;
    // Piece sizes 3 and 17 cut inside headers, lengths and tuple data at different places.
    for (int at = 0; at < stream.size(); at += pieceSize) {
        decoder.append(stream.mid(at, pieceSize));
        TupleMessage message;
        TupleStreamDecoder::Status status;
        while ((status = decoder.next(&message)) == TupleStreamDecoder::Status::Message)
            messages.append(message);
        QCOMPARE(status, TupleStreamDecoder::Status::Incomplete);
    }
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages.at(0).tuples.size(), 2);
    QCOMPARE(messages.at(1).wireSize, 16);
    QCOMPARE(messages.at(1).sendTime, qint64(-1));
    QCOMPARE(messages.at(1).tuples.size(), 0);
    QCOMPARE(messages.at(2).tuples.at(0).data, QByteArray("x"));
    // Nothing stays buffered once the last message is taken.
    QCOMPARE(decoder.bufferedBytes(), qint64(0));
}

void TestTupleStreamDecoder::specialTuples()
{
    // A null tuple (length 0xFFFFFFFF, no bytes), then an empty one (length 0).
    const QByteArray bytes = QByteArray::fromHex(
        "00000024" "ffffffffffffffff" "00000002"
        "0000000000000001" "ffffffff"
        "0000000000000002" "00000000");
    // The body is 0x24 = 36 bytes: 12 bytes of send time and count, plus two 12-byte record
    // headers and no data bytes.
    QCOMPARE(message(-1, {{1, QByteArray()}, {2, QByteArray("")}}), bytes);
    const auto result = TupleStreamDecoder::decodeMessage(bytes.constData(), bytes.size());
    QCOMPARE(result.status, TupleStreamDecoder::Status::Message);
    QCOMPARE(result.message.sendTime, qint64(-1));
    QVERIFY(result.message.tuples.at(0).data.isNull());
    QVERIFY(!result.message.tuples.at(1).data.isNull());
    QVERIFY(result.message.tuples.at(1).data.isEmpty());
}

void TestTupleStreamDecoder::rejectsBadLengths_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 0x0b = 11 bytes cannot hold the 12-byte send time and count.
    QTest::newRow("message shorter than its header") << QByteArray::fromHex("0000000b" "0000000000000000" "000000");
    // Negative and over-limit lengths are refused from the 4 length bytes alone, without waiting
    // for a body.
    QTest::newRow("negative message length") << QByteArray::fromHex("ffffffff");
    QTest::newRow("message length over the limit") << QByteArray::fromHex("7fffffff");
    QTest::newRow("negative tuple count") << QByteArray::fromHex("0000000c" "0000000000000000" "ffffffff");
    // 0x18 = 24 bytes leave room for one 12-byte record header, not two records.
    QTest::newRow("tuple count beyond the message")
        << QByteArray::fromHex("00000018" "0000000000000000" "00000002" "0000000000000001" "00000000");
    // 0x1c = 28 leaves 4 data bytes for a tuple that claims 5.
    QTest::newRow("tuple longer than its message")
        << QByteArray::fromHex("0000001c" "0000000000000000" "00000001" "0000000000000001" "00000005" "61626364");
    // 0xfffffffe is the largest length not taken as null, and it must be refused like any length
    // past the message end.
    QTest::newRow("tuple length near 4 GiB")
        << QByteArray::fromHex("0000001c" "0000000000000000" "00000001" "0000000000000001" "fffffffe" "61626364");
    // 0x11 = 17 bytes with zero records leave 5 bytes unused, which is also Bad.
    QTest::newRow("bytes left over after the records")
        << QByteArray::fromHex("00000011" "0000000000000000" "00000000" "61626364" "65");
    // 0x12 = 18 leaves 6 bytes where a record header needs 12.
    QTest::newRow("truncated record header")
        << QByteArray::fromHex("00000012" "0000000000000000" "00000001" "000000000000");
}

void TestTupleStreamDecoder::rejectsBadLengths()
{
    QFETCH(QByteArray, bytes);
    const auto result = TupleStreamDecoder::decodeMessage(bytes.constData(), bytes.size());
    QCOMPARE(result.status, TupleStreamDecoder::Status::Bad);
    QVERIFY(!result.error.isEmpty());
}

void TestTupleStreamDecoder::badIsFinal()
{
    TupleStreamDecoder decoder;
    // A body length of 5 is below the 12-byte minimum.
    decoder.append(QByteArray::fromHex("00000005"));
    TupleMessage message;
    QCOMPARE(decoder.next(&message), TupleStreamDecoder::Status::Bad);
    QVERIFY(decoder.isBad());
    QVERIFY(decoder.errorString().contains(QLatin1String("shorter")));
    // Appending a valid message afterwards does not clear the Bad state.
    decoder.append(workedExample);
    QCOMPARE(decoder.next(&message), TupleStreamDecoder::Status::Bad);
}

void TestTupleStreamDecoder::readsFromDevice()
{
    // One whole message plus the first 10 bytes of another.
    QByteArray bytes = workedExample + workedExample.left(10);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    TupleStreamDecoder decoder;
    decoder.readAvailable(&device);
    TupleMessage message;
    QCOMPARE(decoder.next(&message), TupleStreamDecoder::Status::Message);
    QCOMPARE(decoder.next(&message), TupleStreamDecoder::Status::Incomplete);
    // readAvailable took all 58 bytes; the 10 bytes after the first message wait for more.
    QCOMPARE(decoder.bufferedBytes(), qint64(10));
}

QTEST_GUILESS_MAIN(TestTupleStreamDecoder)
#include "tst_tuplestreamdecoder.moc"
