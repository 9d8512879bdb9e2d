/*
 * Tests DataWrapper::unpackFeed, which extracts data/<feed name> into data/ with an external
 * archiver and deletes the archive on success. Archives are built by running the real 7z inside
 * packing/. The failure, delay and refusal cases point KESTRUNE_7Z at a small shell script
 * instead. init and cleanup both clear KESTRUNE_7Z, so a script chosen by one test never runs in
 * the next. The checks cover the returned flag, the extracted file's contents, whether the archive
 * survived, and which other names are left in data/.
 */
#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "../common/TestFiles.h"

using TestFiles::writeFile;

// Unpacking compressed feed files with the archiver (the real 7z, or KESTRUNE_7Z).
class tst_UnpackFeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void extractsAndDeletesArchive_data();
    void extractsAndDeletesArchive();
    void failingArchiverKeepsArchive_data();
    void failingArchiverKeepsArchive();
    void slowArchiverIsBounded();
    void onlyTheExpectedFileLeavesTheArchive();
    void reservedExtractedNameIsRefused_data();
    void reservedExtractedNameIsRefused();
    void linkInArchiveIsNotTaken();

private:
    static QByteArray readFile(const QString &path);

    QTemporaryDir *dir = nullptr;
    QString previousDir;
};

// Returns "<missing>" when the file can't be opened, so an absent file shows plainly in a failed
// comparison instead of as empty content.
QByteArray tst_UnpackFeed::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_UnpackFeed::init()
{
    qunsetenv("KESTRUNE_7Z");
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    QVERIFY(QDir().mkpath("data"));
    QVERIFY(QDir().mkpath("packing"));
}

void tst_UnpackFeed::cleanup()
{
    qunsetenv("KESTRUNE_7Z");
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_UnpackFeed::extractsAndDeletesArchive_data()
{
    QTest::addColumn<QString>("feedName");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("member");

    QTest::newRow("gzip") << "a.xml.gz" << "gzip" << "a.xml";
    // The extracted name is the feed name minus its last suffix: "b.zip" gives "b".
    QTest::newRow("zip") << "b.zip" << "zip" << "b";
}

void tst_UnpackFeed::extractsAndDeletesArchive()
{
    QFETCH(QString, feedName);
    QFETCH(QString, type);
    QFETCH(QString, member);

    writeFile("packing/" + member, "<feed>" + member.toUtf8() + "</feed>");
    {
        // 7z stores the member without the folder: pack from inside "packing".
        QProcess archiver;
        archiver.setWorkingDirectory("packing");
        archiver.start("7z", {"a", "-t" + type, "../data/" + feedName, member});
        QVERIFY(archiver.waitForFinished(30000));
        QCOMPARE(archiver.exitCode(), 0);
    }
    // An older extracted file is overwritten.
    writeFile("data/" + member, "old");

    // The address has a "/feeds/" folder, but only its last part names the archive in data/.
    DataWrapper wrapper("http://127.0.0.1/feeds/" + feedName);
    QVERIFY(wrapper.unpackFeed());
    QCOMPARE(readFile("data/" + member), "<feed>" + member.toUtf8() + "</feed>");
    // A successful unpack removes the archive.
    QVERIFY(!QFile::exists("data/" + feedName));
}

void tst_UnpackFeed::failingArchiverKeepsArchive_data()
{
    QTest::addColumn<QString>("archiver");
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("notStarted");

    // An empty archiver leaves KESTRUNE_7Z unset, so the real 7z runs on a file that is not an
    // archive.
    QTest::newRow("real 7z, not an archive") << QString() << QByteArray("this is no archive") << false;
    QTest::newRow("archiver exits with an error") << QString("fail.sh") << QByteArray("x") << false;
    // Only this row names a program that can't be started; that is the case the install hint is
    // expected for.
    QTest::newRow("archiver missing") << QString("no-such-archiver") << QByteArray("x") << true;
}

void tst_UnpackFeed::failingArchiverKeepsArchive()
{
    QFETCH(QString, archiver);
    QFETCH(QByteArray, archive);
    QFETCH(bool, notStarted);

    if (archiver == "fail.sh") {
        // A script that exits with status 2; it needs owner execute permission to be run as a
        // program.
        writeFile("fail.sh", "#!/bin/sh\nexit 2\n");
        QFile::setPermissions("fail.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!archiver.isEmpty())
        qputenv("KESTRUNE_7Z", QDir::current().absoluteFilePath(archiver).toLocal8Bit());
    writeFile("data/a.xml.gz", archive);

    if (notStarted) {
        QTest::ignoreMessage(QtDebugMsg,
            "fail to unzip compressed file, please make sure 7-zip is installed under C:\\program file\\7-zip\\ \n");
    }
    DataWrapper wrapper("http://127.0.0.1/a.xml.gz");
    QVERIFY(!wrapper.unpackFeed());
    // In every row the archive must survive byte for byte when unpacking fails.
    QCOMPARE(readFile("data/a.xml.gz"), archive);
}

void tst_UnpackFeed::slowArchiverIsBounded()
{
    // exec lets sleep take over the shell's process, so stopping that process also ends the sleep.
    writeFile("slow.sh", "#!/bin/sh\nexec sleep 20\n");
    QFile::setPermissions("slow.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KESTRUNE_7Z", QDir::current().absoluteFilePath("slow.sh").toLocal8Bit());
    writeFile("data/a.xml.gz", "x");

    DataWrapper wrapper("http://127.0.0.1/a.xml.gz");
    // The wait is cut to 200, far below the script's 20-second sleep. Finishing within 10000 ms on
    // the timer therefore shows that unpackFeed gave up rather than waited.
    wrapper.setArchiverWait(200);
    // A timed-out archiver logs the same install hint as one that never starts.
    QTest::ignoreMessage(QtDebugMsg,
        "fail to unzip compressed file, please make sure 7-zip is installed under C:\\program file\\7-zip\\ \n");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!wrapper.unpackFeed());
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(readFile("data/a.xml.gz"), QByteArray("x"));
}

void tst_UnpackFeed::onlyTheExpectedFileLeavesTheArchive()
{
    writeFile("packing/feed", "<feed/>");
    // This config line carries a schema path that climbs out of data/; it must not replace the
    // test's own data/source.config.
    writeFile("packing/source.config", "evil url=x schema=../../evil");
    writeFile("packing/other.txt", "other");
    {
        QProcess archiver;
        archiver.setWorkingDirectory("packing");
        // Only "feed" matches the name taken from "feed.zip"; source.config and other.txt are
        // extra members that must stay in the archive.
        archiver.start("7z", {"a", "-tzip", "../data/feed.zip", "feed", "source.config", "other.txt"});
        QVERIFY(archiver.waitForFinished(30000));
        QCOMPARE(archiver.exitCode(), 0);
    }
    writeFile("data/source.config", "mine url=http://127.0.0.1/feed.zip schema=feed.txt\n");

    DataWrapper wrapper("http://127.0.0.1/feed.zip");
    QVERIFY(wrapper.unpackFeed());
    QCOMPARE(readFile("data/feed"), QByteArray("<feed/>"));
    QCOMPARE(readFile("data/source.config"), QByteArray("mine url=http://127.0.0.1/feed.zip schema=feed.txt\n"));
    QVERIFY(!QFile::exists("data/other.txt"));
    QVERIFY(!QFile::exists("data/feed.zip"));
    // The private folder of the archiver is gone.
    QCOMPARE(QDir("data").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"feed", "source.config"}));
}

void tst_UnpackFeed::reservedExtractedNameIsRefused_data()
{
    QTest::addColumn<QString>("feedName");
    QTest::addColumn<QString>("reserved");

    QTest::newRow("configuration") << "source.config.gz" << "source.config";
    QTest::newRow("schema folder") << "schemas.zip" << "schemas";
    // Removing the last suffix from "...gz" leaves "..", and from "..gz" leaves ".", so these rows
    // reach the parent and current folder names.
    QTest::newRow("parent") << "...gz" << "..";
    QTest::newRow("dot") << "..gz" << ".";
}

// The script would overwrite data/source.config if it ran. Finding "mine" unchanged shows the name
// was refused before the archiver started, and the archive is kept too.
void tst_UnpackFeed::reservedExtractedNameIsRefused()
{
    QFETCH(QString, feedName);
    QFETCH(QString, reserved);

    // An archiver that would write the reserved file if it ran.
    writeFile("write.sh", "#!/bin/sh\necho written > ./data/source.config\n");
    QFile::setPermissions("write.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KESTRUNE_7Z", QDir::current().absoluteFilePath("write.sh").toLocal8Bit());
    writeFile("data/source.config", "mine");
    writeFile("data/" + feedName, "x");

    DataWrapper wrapper("http://127.0.0.1/" + feedName);
    QVERIFY(!wrapper.unpackFeed());
    QCOMPARE(readFile("data/source.config"), QByteArray("mine"));
    QCOMPARE(readFile("data/" + feedName), QByteArray("x"));
    // The reserved column only documents each row; the check is the same for all.
    Q_UNUSED(reserved);
}

void tst_UnpackFeed::linkInArchiveIsNotTaken()
{
    writeFile("secret.txt", "secret");
    // packing/a.xml is a symbolic link to secret.txt, and -snl makes 7z store it in the tar as a
    // link.
    QVERIFY(QFile::link(QDir::current().absoluteFilePath("secret.txt"), "packing/a.xml"));
    {
        QProcess archiver;
        archiver.setWorkingDirectory("packing");
        archiver.start("7z", {"a", "-ttar", "-snl", "../data/a.xml.tar", "a.xml"});
        QVERIFY(archiver.waitForFinished(30000));
        QCOMPARE(archiver.exitCode(), 0);
    }
    DataWrapper wrapper("http://127.0.0.1/a.xml.tar");
    // The return value is not checked: both refusing and extracting a plain file pass, as long as
    // data/a.xml is neither a link nor the secret's content.
    wrapper.unpackFeed();
    const QFileInfo unpacked("data/a.xml");
    QVERIFY(!unpacked.isSymLink());
    if (unpacked.exists())
        QVERIFY(readFile("data/a.xml") != QByteArray("secret"));
}

QTEST_GUILESS_MAIN(tst_UnpackFeed)
#include "tst_unpackfeed.moc"
