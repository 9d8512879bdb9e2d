/*
 * Tests the control frame codec and reader: the byte layout of encoded frames, reassembly of
 * frames delivered in pieces of any size, recovery from malformed frames, and the size limit. A
 * frame is a two-byte big-endian frameLength counting the bytes after it, a four-byte xmlLength,
 * then the XML text; readAll feeds the reader piecewise and collects every finished or bad frame.
 */
#include "socket/ControlFrameReader.h"

#include <QDomDocument>
#include <QTest>

namespace {

const QByteArray requestText =
    "<source-request><file filename='stream.txt' queryPlanId='3' receiverOperatorId='12'/></source-request>";

QByteArray frameOf(const QByteArray &text)
{
    return encodeControlFrame(text);
}

QByteArray replyFrame(const char *name)
{
    QDomDocument reply;
    reply.appendChild(reply.createElement(QString::fromLatin1(name)));
    // The expected bytes in replyFrames also fix the exact text QDomDocument writes at indent 1.
    return encodeControlFrame(reply.toByteArray(1));
}

// Feeds bytes in pieces of pieceSize and collects every frame result except Incomplete.
QVector<ControlFrameReader::Result> readAll(const QByteArray &bytes, int pieceSize)
{
    ControlFrameReader reader;
    QVector<ControlFrameReader::Result> results;
    for (int at = 0; at < bytes.size(); at += pieceSize) {
        reader.append(bytes.mid(at, pieceSize));
        // One piece can complete several frames, so frames are taken until the reader reports
        // Incomplete.
        for (;;) {
            ControlFrameReader::Result result = reader.takeFrame();
            if (result.status == ControlFrameReader::Status::Incomplete)
                break;
            results.append(result);
        }
    }
    return results;
}

} // namespace

class tst_ControlFrameReader : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleRequestFrame()
    {
        QCOMPARE(requestText.size(), 102);
        const QByteArray frame = frameOf(requestText);
        QCOMPARE(frame.size(), 108);
        // Worked layout: frameLength 0x006a = 106 = 4 + 102 bytes after it, xmlLength 0x00000066 =
        // 102; for the 18-byte begin-streaming text the same gives 0x16 = 22 and 0x12 = 18.
        QCOMPARE(frame.left(6), QByteArray::fromHex("006a00000066"));
        QCOMPARE(frame.mid(6), requestText);
        QCOMPARE(frameOf("<begin-streaming/>"), QByteArray::fromHex("001600000012") + "<begin-streaming/>");
    }

    void replyFrames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ready") << QByteArray("ready") << QByteArray::fromHex("000d000000093c72656164792f3e0a");
        QTest::newRow("fail") << QByteArray("fail") << QByteArray::fromHex("000c000000083c6661696c2f3e0a");
    }
    void replyFrames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QCOMPARE(replyFrame(name.constData()), bytes);
    }

    // Every cut of two frames, delivered in pieces of every size: both come out, whole.
    void framesInPieces_data()
    {
        QTest::addColumn<int>("pieceSize");
        // 107, 108 and 109 cut one byte before, at and after the end of the 108-byte first frame.
        for (int size : {1, 2, 3, 5, 7, 107, 108, 109, 1000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void framesInPieces()
    {
        QFETCH(int, pieceSize);
        const QByteArray bytes = frameOf(requestText) + frameOf("<begin-streaming/>");
        const auto results = readAll(bytes, pieceSize);
        QCOMPARE(results.size(), 2);
        QCOMPARE(int(results[0].status), int(ControlFrameReader::Status::Frame));
        QCOMPARE(results[0].xmlText, requestText);
        QCOMPARE(results[1].xmlText, QByteArray("<begin-streaming/>"));
    }

    void frameCompletesOnlyWithItsLastByte()
    {
        ControlFrameReader reader;
        const QByteArray frame = frameOf(requestText);
        reader.append(frame.left(1));
        QCOMPARE(int(reader.takeFrame().status), int(ControlFrameReader::Status::Incomplete));
        // With one byte the two-byte frameLength is not yet known, so blockSize stays 0; the
        // second byte makes it 106.
        QCOMPARE(reader.blockSize(), quint16(0));
        reader.append(frame.mid(1, 1));
        QCOMPARE(int(reader.takeFrame().status), int(ControlFrameReader::Status::Incomplete));
        QCOMPARE(reader.blockSize(), quint16(106));
        reader.append(frame.mid(2, frame.size() - 3));
        QCOMPARE(int(reader.takeFrame().status), int(ControlFrameReader::Status::Incomplete));
        reader.append(frame.right(1));
        QCOMPARE(int(reader.takeFrame().status), int(ControlFrameReader::Status::Frame));
        QCOMPARE(reader.bufferedBytes(), 0);
    }

    // A bad frame is skipped by its frameLength and the next frame still reads.
    void badFramesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        // Cases: xmlLength 2 with four bytes of text, an xmlLength far past the frame, the
        // all-ones null byte array marker, a frame too short for the four-byte field, and a
        // frameLength of 0. QByteArray::fromHex skips the spaces itself.
        QTest::newRow("xmlLength too small") << QByteArray::fromHex("0008 00000002 41424344").replace(' ', "");
        QTest::newRow("xmlLength too large") << QByteArray::fromHex("0006 7fffffff 4142");
        QTest::newRow("null byte array") << QByteArray::fromHex("0004 ffffffff");
        QTest::newRow("frame shorter than xmlLength field") << QByteArray::fromHex("0003 414243");
        QTest::newRow("empty frame") << QByteArray::fromHex("0000");
    }
    void badFramesAreSkipped()
    {
        QFETCH(QByteArray, bad);
        // Each case runs byte by byte and all at once, so skipping works whether the bad frame
        // arrives whole or split.
        for (int pieceSize : {1, 1000}) {
            const auto results = readAll(bad + frameOf("<exit/>"), pieceSize);
            QCOMPARE(results.size(), 2);
            QCOMPARE(int(results[0].status), int(ControlFrameReader::Status::Bad));
            QVERIFY(!results[0].problem.isEmpty());
            QCOMPARE(int(results[1].status), int(ControlFrameReader::Status::Frame));
            QCOMPARE(results[1].xmlText, QByteArray("<exit/>"));
        }
    }

    void largestFrame()
    {
        const QByteArray text(ControlFrameReader::maxXmlLength, 'x');
        const QByteArray frame = frameOf(text);
        // 2 + 4 + maxXmlLength = 65537, so maxXmlLength is 65531 and frameLength is 65535, the
        // most two bytes hold.
        QCOMPARE(frame.size(), 65537);
        const auto results = readAll(frame, 4096);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].xmlText, text);
        // One byte more would need frameLength 65536, so encoding refuses and returns an empty
        // array.
        QVERIFY(frameOf(text + 'x').isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ControlFrameReader)
#include "tst_controlframereader.moc"
