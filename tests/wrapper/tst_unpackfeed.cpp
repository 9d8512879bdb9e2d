#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

private:
    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);

    QTemporaryDir *dir = nullptr;
    QString previousDir;
};

void tst_UnpackFeed::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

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

    DataWrapper wrapper("http://127.0.0.1/feeds/" + feedName);
    QVERIFY(wrapper.unpackFeed());
    QCOMPARE(readFile("data/" + member), "<feed>" + member.toUtf8() + "</feed>");
    QVERIFY(!QFile::exists("data/" + feedName));
}

void tst_UnpackFeed::failingArchiverKeepsArchive_data()
{
    QTest::addColumn<QString>("archiver");
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("notStarted");

    QTest::newRow("real 7z, not an archive") << QString() << QByteArray("this is no archive") << false;
    QTest::newRow("archiver exits with an error") << QString("fail.sh") << QByteArray("x") << false;
    QTest::newRow("archiver missing") << QString("no-such-archiver") << QByteArray("x") << true;
}

void tst_UnpackFeed::failingArchiverKeepsArchive()
{
    QFETCH(QString, archiver);
    QFETCH(QByteArray, archive);
    QFETCH(bool, notStarted);

    if (archiver == "fail.sh") {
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
    QCOMPARE(readFile("data/a.xml.gz"), archive);
}

void tst_UnpackFeed::slowArchiverIsBounded()
{
    writeFile("slow.sh", "#!/bin/sh\nexec sleep 20\n");
    QFile::setPermissions("slow.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KESTRUNE_7Z", QDir::current().absoluteFilePath("slow.sh").toLocal8Bit());
    writeFile("data/a.xml.gz", "x");

    DataWrapper wrapper("http://127.0.0.1/a.xml.gz");
    wrapper.setArchiverWait(200);
    QTest::ignoreMessage(QtDebugMsg,
        "fail to unzip compressed file, please make sure 7-zip is installed under C:\\program file\\7-zip\\ \n");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!wrapper.unpackFeed());
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(readFile("data/a.xml.gz"), QByteArray("x"));
}

QTEST_GUILESS_MAIN(tst_UnpackFeed)
#include "tst_unpackfeed.moc"
