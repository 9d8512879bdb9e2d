/*
 * Table-driven checks of parseLibraryIndex and composeLibraryIndex, the byte-level reader and
 * writer of the plan library index, where a count line "NumberOfQueriesInLibrary=<n>" is followed
 * by plan names separated by CR LF. parse compares each field of the parsed LibraryIndex with a
 * table row. compose builds bytes from a prefix, a count and names. readBackWhatWasWritten checks
 * that parsing and then composing returns the input, and that emptyLibraryIndex composes to a zero
 * count.
 */
#include "LibraryIndex.h"

#include <QtTest>

// Reading and writing the plan library index byte for byte.
class tst_LibraryIndex : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void compose_data();
    void compose();
    void readBackWhatWasWritten();
};

// countPrefix holds the bytes up to and including the '=' after the key, countValuePos is its
// length, and countLineEnd is where the CR LF after the count starts, or -1 if none follows. For
// the key alone, "NumberOfQueriesInLibrary=" has 25 bytes, so the value starts at 25, and in
// "=2\r\n" the CR sits at 26.
void tst_LibraryIndex::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<QByteArray>("countPrefix");
    QTest::addColumn<int>("countValuePos");
    QTest::addColumn<int>("countLineEnd");
    QTest::addColumn<int>("planCount");
    QTest::addColumn<QStringList>("planNames");

    const QByteArray key = "NumberOfQueriesInLibrary=";
    QTest::newRow("empty library") << QByteArray("NumberOfQueriesInLibrary=0") << true << key << 25 << -1 << 0
                                   << QStringList();
    QTest::newRow("two plans") << QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt") << true << key << 25
                               << 26 << 2 << QStringList{"a.txt", "b.txt"};
    // The 11 bytes of "[library]\r\n" move the value to 36 and the CR to 37. The prefix keeps
    // those leading bytes so that a rewrite preserves them.
    QTest::newRow("leading bytes")
        << QByteArray("[library]\r\nNumberOfQueriesInLibrary=1\r\na.txt") << true
        << QByteArray("[library]\r\nNumberOfQueriesInLibrary=") << 36 << 37 << 1 << QStringList{"a.txt"};
    // Names are split on CR LF without dropping empty pieces, so a trailing CR LF yields an empty
    // last name. The count is not checked against the number of names.
    QTest::newRow("trailing CR LF gives an empty last name")
        << QByteArray("NumberOfQueriesInLibrary=1\r\na.txt\r\n") << true << key << 25 << 26 << 1
        << QStringList{"a.txt", ""};
    QTest::newRow("count line ended, nothing after") << QByteArray("NumberOfQueriesInLibrary=0\r\n") << true << key
                                                     << 25 << 26 << 0 << QStringList{""};
    QTest::newRow("names kept as read, blanks included")
        << QByteArray("NumberOfQueriesInLibrary=2\r\n a.txt \r\n\r\nb.txt") << true << key << 25 << 26 << 2
        << QStringList{" a.txt ", "", "b.txt"};
    // Only the CR LF pair splits a name; a lone LF stays inside it.
    QTest::newRow("LF alone does not split") << QByteArray("NumberOfQueriesInLibrary=1\r\na.txt\nb.txt") << true
                                             << key << 25 << 26 << 1 << QStringList{"a.txt\nb.txt"};
    // The explicit length 41 keeps the NUL and the bytes after it in the array. Parsing stops at
    // the NUL, which cuts "b\0junk" down to "b".
    QTest::newRow("NUL ends the names") << QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb\0junk", 41) << true
                                        << key << 25 << 26 << 2 << QStringList{"a.txt", "b"};
    // Names are read as Latin-1: the single byte 0xE9 gives the same character that the UTF-8 pair
    // 0xC3 0xA9 encodes.
    QTest::newRow("Latin-1 name") << QByteArray("NumberOfQueriesInLibrary=1\r\ncaf\xe9.txt") << true << key << 25
                                  << 26 << 1 << QStringList{QString::fromUtf8("caf\xc3\xa9.txt")};
    // A count that is not an integer reads as 0, but the line end is still found at 28, after the
    // three letters.
    QTest::newRow("count that is no number reads 0")
        << QByteArray("NumberOfQueriesInLibrary=two\r\na.txt") << true << key << 25 << 28 << 0
        << QStringList{"a.txt"};
    QTest::newRow("empty count reads 0") << QByteArray("NumberOfQueriesInLibrary=") << true << key << 25 << -1 << 0
                                         << QStringList();
    QTest::newRow("negative count") << QByteArray("NumberOfQueriesInLibrary=-2") << true << key << 25 << -1 << -2
                                    << QStringList();
    // A blank before the '=' still matches. The prefix is then the 26 bytes up to the '=', and the
    // CR after " 1" sits at 28.
    QTest::newRow("blank before the =")
        << QByteArray("NumberOfQueriesInLibrary = 1\r\na.txt") << true
        << QByteArray("NumberOfQueriesInLibrary =") << 26 << 28 << 1 << QStringList{"a.txt"};

    // Without the key, hasKey is false and the prefix is the whole file with the key and '='
    // appended. Composing would therefore keep the file's bytes and add a fresh count line after
    // them. The 11 bytes of "queries=3\r\n" put the value at 36.
    QTest::newRow("no key: the whole file leads an empty library")
        << QByteArray("queries=3\r\n") << false << QByteArray("queries=3\r\nNumberOfQueriesInLibrary=") << 36 << -1
        << 0 << QStringList();
    // An empty file gives the bare key as its prefix, the same as an index holding only a zero
    // count.
    QTest::newRow("empty file") << QByteArray() << false << key << 25 << -1 << 0 << QStringList();
    // The key followed by CR LF instead of '=' does not count. The prefix becomes
    // "x\r\nNumberOfQueriesInLibrary=" (28 bytes), and the line with "a.txt" is dropped from it,
    // leaving no names.
    QTest::newRow("key without =") << QByteArray("x\r\nNumberOfQueriesInLibrary\r\na.txt") << false
                                   << QByteArray("x\r\nNumberOfQueriesInLibrary=") << 28 << -1 << 0 << QStringList();
}

void tst_LibraryIndex::parse()
{
    QFETCH(QByteArray, bytes);

    const LibraryIndex index = parseLibraryIndex(bytes);
    QTEST(index.hasKey, "hasKey");
    QTEST(index.countPrefix, "countPrefix");
    QTEST(index.countValuePos, "countValuePos");
    QTEST(index.countLineEnd, "countLineEnd");
    QTEST(index.planCount, "planCount");
    QTEST(index.planNames, "planNames");
}

// compose writes the prefix, then the count in decimal, then each name preceded by CR LF, with no
// CR LF at the end.
void tst_LibraryIndex::compose_data()
{
    QTest::addColumn<QByteArray>("countPrefix");
    QTest::addColumn<int>("planCount");
    QTest::addColumn<QStringList>("planNames");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray key = "NumberOfQueriesInLibrary=";
    QTest::newRow("empty") << key << 0 << QStringList() << QByteArray("NumberOfQueriesInLibrary=0");
    QTest::newRow("two") << key << 2 << QStringList{"a.txt", "b.txt"}
                         << QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt");
    // Whitespace around a name is trimmed, so " a.txt\t" becomes "a.txt", while an empty name is
    // still written and leaves two CR LF pairs in a row.
    QTest::newRow("names trimmed, empty kept") << key << 3 << QStringList{" a.txt\t", "", "b.txt"}
                                               << QByteArray("NumberOfQueriesInLibrary=3\r\na.txt\r\n\r\nb.txt");
    QTest::newRow("leading bytes") << QByteArray("# plans\r\nNumberOfQueriesInLibrary=") << 1 << QStringList{"a.txt"}
                                   << QByteArray("# plans\r\nNumberOfQueriesInLibrary=1\r\na.txt");
    // A negative count is written as given, and with no names nothing follows it.
    QTest::newRow("negative count") << key << -1 << QStringList() << QByteArray("NumberOfQueriesInLibrary=-1");
    QTest::newRow("Latin-1") << key << 1 << QStringList{QString::fromUtf8("caf\xc3\xa9")}
                             << QByteArray("NumberOfQueriesInLibrary=1\r\ncaf\xe9");
}

void tst_LibraryIndex::compose()
{
    QFETCH(QByteArray, countPrefix);
    QFETCH(int, planCount);
    QFETCH(QStringList, planNames);

    QTEST(composeLibraryIndex(countPrefix, planCount, planNames), "bytes");
}

// The round trip holds because parse keeps the "# kept" line in the prefix and keeps the empty
// name, and compose writes both back in the same order.
void tst_LibraryIndex::readBackWhatWasWritten()
{
    const QByteArray bytes("# kept\r\nNumberOfQueriesInLibrary=3\r\na.txt\r\n\r\nb.txt");
    const LibraryIndex index = parseLibraryIndex(bytes);
    QCOMPARE(composeLibraryIndex(index.countPrefix, index.planCount, index.planNames), bytes);

    const LibraryIndex empty = emptyLibraryIndex();
    QCOMPARE(composeLibraryIndex(empty.countPrefix, empty.planCount, empty.planNames),
             QByteArray("NumberOfQueriesInLibrary=0"));
}

QTEST_GUILESS_MAIN(tst_LibraryIndex)
#include "tst_libraryindex.moc"
