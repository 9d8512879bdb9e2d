/*
 * Checks the framing of control messages in both directions. ControlFrame builds XML request texts
 * and wraps each one in a six-byte header, and ControlFrameReader splits a byte stream back into
 * those texts. As the hex rows show, the header is a 16-bit big-endian count of the bytes that
 * follow it, then a 32-bit big-endian count of the XML text. The tests compare whole frames byte
 * for byte, parse escaped attributes back, feed replies in pieces, and check that a bad frame
 * stays bad.
 */
#include "ControlFrame.h"

#include <QDomDocument>
#include <QtTest>

class TestControlFrame : public QObject
{
    Q_OBJECT

private slots:
    void fileRequestIsTheWorkedExample();
    void shortRequests_data();
    void shortRequests();
    void attributeValuesAreEscaped();
    void tooLongTextIsRefused();
    void readsReplies_data();
    void readsReplies();
    void rejectsInconsistentFrames_data();
    void rejectsInconsistentFrames();
};

void TestControlFrame::fileRequestIsTheWorkedExample()
{
    const QByteArray text = ControlFrame::fileSourceRequest(QStringLiteral("stream.txt"), 3, 12);
    QCOMPARE(text, QByteArray("<source-request><file filename='stream.txt' queryPlanId='3' "
                              "receiverOperatorId='12'/></source-request>"));
    QCOMPARE(text.size(), 102);
    const QByteArray frame = ControlFrame::encode(text);
    QCOMPARE(frame.size(), 108);
    // The text is 102 bytes, so the header holds 4 + 102 = 106 (0x006a) and then 102 (0x00000066),
    // and the whole frame is 6 + 102 = 108 bytes.
    QCOMPARE(frame.left(6), QByteArray::fromHex("006a00000066"));
    QCOMPARE(frame.mid(6), text);
}

void TestControlFrame::shortRequests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // Each expected header follows the same rule. "<begin-streaming/>" is 18 bytes, which gives
    // 0x0016 = 22 and 0x00000012 = 18. "<exit/>" is 7 bytes, which gives 0x000b = 11 and
    // 0x00000007.
    QTest::newRow("begin-streaming") << ControlFrame::encode(ControlFrame::beginStreaming())
                                     << QByteArray::fromHex("001600000012") + "<begin-streaming/>";
    QTest::newRow("exit") << ControlFrame::encode(ControlFrame::exitRequest())
                          << QByteArray::fromHex("000b00000007") + "<exit/>";
    // A negative plan id is written as given, minus sign included, into the single-quoted
    // attribute.
    QTest::newRow("delete") << ControlFrame::encode(ControlFrame::deleteQueryPlan(-7))
                            << QByteArray::fromHex("001e0000001a") + "<delete queryPlanId='-7'/>";
    QTest::newRow("url") << ControlFrame::encode(ControlFrame::urlSourceRequest(QStringLiteral("http://h/a.xml"), 2, 1))
                         << QByteArray::fromHex("006b00000067")
                                + "<source-request><url address='http://h/a.xml' queryPlanId='2' "
                                  "receiverOperatorId='1'/></source-request>";
}

void TestControlFrame::shortRequests()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame, expected);
}

void TestControlFrame::attributeValuesAreEscaped()
{
    // The address holds every character that needs escaping inside a single-quoted XML attribute,
    // plus a tab. The value only compares equal if the builder escapes each character and the
    // parser restores it.
    const QString address = QStringLiteral("http://h/f.xml?a=1&b='x'<\"y\">\tz");
    const QByteArray text = ControlFrame::urlSourceRequest(address, 1, 1);
    QDomDocument document;
    QVERIFY(document.setContent(text));
    QCOMPARE(document.documentElement().firstChildElement().attribute(QStringLiteral("address")), address);
}

void TestControlFrame::tooLongTextIsRefused()
{
    // A text of maxXmlLength bytes makes a 65537-byte frame, so the limit is 65531. The 16-bit
    // field then holds 4 + 65531 = 65535, the most it can hold. One more byte cannot be counted,
    // so encode returns a null array.
    QCOMPARE(ControlFrame::encode(QByteArray(ControlFrame::maxXmlLength, 'x')).size(), 65537);
    QVERIFY(ControlFrame::encode(QByteArray(ControlFrame::maxXmlLength + 1, 'x')).isNull());
}

void TestControlFrame::readsReplies_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("all at once") << 100;
}

void TestControlFrame::readsReplies()
{
    QFETCH(int, pieceSize);
    // "ready" (15 bytes) and "fail" (14 bytes), back to back.
    const QByteArray stream = QByteArray::fromHex("000d00000009") + "<ready/>\n"
        + QByteArray::fromHex("000c00000008") + "<fail/>\n";
    ControlFrameReader reader;
    QStringList names;
    // With pieceSize 1 each frame arrives byte by byte, so next must answer Incomplete, never Bad,
    // while a header or text is partial. The inner loop drains every complete frame after each
    // append.
    for (int at = 0; at < stream.size(); at += pieceSize) {
        reader.append(stream.mid(at, pieceSize));
        QByteArray text;
        ControlFrameReader::Status status;
        while ((status = reader.next(&text)) == ControlFrameReader::Status::Frame)
            names.append(ControlFrame::documentElementName(text));
        QCOMPARE(status, ControlFrameReader::Status::Incomplete);
    }
    QCOMPARE(names, QStringList({QStringLiteral("ready"), QStringLiteral("fail")}));
}

void TestControlFrame::rejectsInconsistentFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("frame too short for a text length") << QByteArray::fromHex("0003000000");
    // 0x000d = 13 promises 4 + 9 text bytes, but the text length says 8. In the next row a 5-byte
    // frame claims 0xffffffff text bytes.
    QTest::newRow("text length differs from the frame") << QByteArray::fromHex("000d00000008") + "<ready/>\n";
    QTest::newRow("text length beyond the frame") << QByteArray::fromHex("0005ffffffff00");
}

void TestControlFrame::rejectsInconsistentFrames()
{
    QFETCH(QByteArray, bytes);
    ControlFrameReader reader;
    reader.append(bytes);
    QByteArray text;
    QCOMPARE(reader.next(&text), ControlFrameReader::Status::Bad);
    QVERIFY(!reader.errorString().isEmpty());
    // Bad is kept: asking again gives Bad rather than skipping past the inconsistent bytes.
    QCOMPARE(reader.next(&text), ControlFrameReader::Status::Bad);
}

QTEST_GUILESS_MAIN(TestControlFrame)
#include "tst_controlframe.moc"
