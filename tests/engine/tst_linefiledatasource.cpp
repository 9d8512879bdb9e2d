/*
 * Checks LineFileDataSource, which loads a file's lines once and then returns them in an endless
 * cycle through next(). A line that ends in a line feed comes back with that feed turned into a
 * space, and a last line without a feed comes back unchanged. Carriage returns, NUL and other
 * bytes pass through untouched. The cases cover the cycle, a file of several megabytes, files that
 * cannot be loaded, a relative path resolved against the current directory, and close().
 */
#include "operator/source/generator/data_source/LineFileDataSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_LineFileDataSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Returns the file's full path, or an empty string if it cannot be opened or not every byte is
    // written. The source under test then treats the file as one it cannot load.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Successive next() calls cycle through the transformed lines in file order.
    void linesInACycle_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("three lines") << QByteArray("L0\nL1\nL2\n")
                                     << QList<QByteArray>{"L0 ", "L1 ", "L2 "};
        QTest::newRow("carriage return stays") << QByteArray("a,1\r\nb,2\r\n")
                                               << QList<QByteArray>{"a,1\r ", "b,2\r "};
        // With no trailing feed, "b" gets no space; the rows below show a lone feed or an empty
        // line becoming a single space.
        QTest::newRow("last line without line feed") << QByteArray("a\nb")
                                                     << QList<QByteArray>{"a ", "b"};
        QTest::newRow("empty line") << QByteArray("a\n\nb\n") << QList<QByteArray>{"a ", " ", "b "};
        QTest::newRow("only a line feed") << QByteArray("\n") << QList<QByteArray>{" "};
        QTest::newRow("one byte") << QByteArray("x") << QList<QByteArray>{"x"};
        QTest::newRow("binary bytes stay") << QByteArray("a\0b\n\xff\n", 6)
                                           << QList<QByteArray>{QByteArray("a\0b ", 4), "\xff "};
    }
    void linesInACycle()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        LineFileDataSource source(writeFile(QStringLiteral("lines.txt"), content));
        QVERIFY(source.isLoaded());
        QCOMPARE(source.lineCount(), lines.size());
        // Three rounds check that next() wraps from the last line back to the first.
        for (int round = 0; round < 3; ++round) {
            for (const QByteArray &line : lines)
                QCOMPARE(source.next(), line);
        }
    }

    // Lines of every length, across the pieces in which the file is read.
    void longFileMatchesItsLines()
    {
        QByteArray content;
        QList<QByteArray> lines;
        // Builds just over 3 MiB of text. Line i is its number plus i % 97 copies of one letter,
        // so lengths range from the bare number up to 96 extra bytes. Every fifth line keeps a
        // carriage return before its feed.
        for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) {
            QByteArray line = QByteArray::number(i) + QByteArray(i % 97, char('a' + i % 26));
            if (i % 5 == 0)
                line += '\r';
            content += line + '\n';
            lines.append(line + ' ');
        }
        // The final line has no feed, so it must come back without the added space.
        content += "tail";
        lines.append("tail");
        LineFileDataSource source(writeFile(QStringLiteral("long.txt"), content));
        QCOMPARE(source.lineCount(), lines.size());
        for (const QByteArray &line : qAsConst(lines))
            QCOMPARE(source.next(), line);
        // One more call wraps around to the first line.
        QCOMPARE(source.next(), lines.first());
    }

    void filesThatCannotBeReplayed_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.txt"));
        QTest::newRow("empty name") << QString();
        QTest::newRow("no bytes") << writeFile(QStringLiteral("empty.txt"), QByteArray());
        QTest::newRow("a directory") << dir.path();
    }
    // Each row leaves the source unloaded, and next() then returns an empty array instead of a
    // line.
    void filesThatCannotBeReplayed()
    {
        QFETCH(QString, fileName);
        LineFileDataSource source(fileName);
        QVERIFY(!source.isLoaded());
        QCOMPARE(source.next(), QByteArray());
    }

    void relativePathFromWorkingDirectory()
    {
        writeFile(QStringLiteral("relative.txt"), "r\n");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        LineFileDataSource source(QStringLiteral("relative.txt"));
        // The old directory is restored before any check. A failing QVERIFY returns from the
        // function and would otherwise leave the later tests running in the temporary directory.
        QDir::setCurrent(previous);
        QVERIFY(source.isLoaded());
        QCOMPARE(source.next(), QByteArray("r "));
    }

    void closeDropsTheLines()
    {
        LineFileDataSource source(writeFile(QStringLiteral("close.txt"), "a\nb\n"));
        QVERIFY(source.isLoaded());
        // After close() the source reports itself unloaded, and next() returns an empty array,
        // just as for a file that never loaded.
        source.close();
        QVERIFY(!source.isLoaded());
        QCOMPARE(source.next(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_LineFileDataSource)
#include "tst_linefiledatasource.moc"
