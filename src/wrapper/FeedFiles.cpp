#include "FeedFiles.h"

#include "SyncHttp.h"
#include "common/EngineSettings.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlQuery>

#include "common/EngineLog.h"

#include <cstdio>

namespace FeedFiles {

namespace {

QString dataDir()
{
    return QString::fromLatin1(EngineSettings::dataDir);
}

// The name of an entry of "./data/" given by its path in the settings ("./data/schemas/"
// gives "schemas").
QString dataEntryName(const char *path)
{
    QString name = QString::fromLatin1(path).mid(dataDir().size());
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name;
}

// Moves 'from' onto 'to', replacing a file that stands there, in one step: a reader sees the
// old file or the new one, never a part.
bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool isAllowedFeedFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && name != dataEntryName(EngineSettings::sourceConfigPath)
        && name != dataEntryName(EngineSettings::schemaDir);
}

QString feedFileName(const QString &address)
{
    return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
}

QString unpackedFileName(const QString &feedName)
{
    const int dot = feedName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? feedName : feedName.left(dot);
}

bool isPlainXml(const QString &feedName)
{
    return feedName.mid(feedName.lastIndexOf(QLatin1Char('.')) + 1) == QLatin1String("xml");
}

bool downloadFeedFile(const QString &address, int stallTimeoutMs)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString name = feedFileName(address);
    const QString path = dataDir() + name;
    qDebug() << path << "\n";

    if (name.isEmpty()) {
        qDebug() << "fail to open " << path << "compressed file" << "\n";
        return false;
    }
    if (!isAllowedFeedFileName(name)) {
        EngineLog::printf("fail to download source file %s: the feed file name \"%s\" is reserved\n",
                          qPrintable(address), qPrintable(name));
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "fail to open " << file.fileName() << "compressed file" << "\n";
        return false;
    }

    SyncHttp http;
    http.setStallTimeout(stallTimeoutMs);
    QString failure;
    if (!http.blockingGet(url, &file))
        failure = http.errorText();
    else if (!file.commit())
        failure = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (failure.isEmpty())
        return true;

    file.cancelWriting();
    EngineLog::printf("fail to download source file %s: %s\n", qPrintable(address), qPrintable(failure));
    return false;
}

bool unpackFeedFile(const QString &feedName, int waitMs)
{
    const QString archive = dataDir() + feedName;
    const QString expected = unpackedFileName(feedName);
    const QString program = EngineSettings::archiverProgram();
    if (!isAllowedFeedFileName(expected)) {
        qDebug() << "fail to unzip compressed file" << archive << ": the file to extract" << expected
                 << "is a reserved name";
        return false;
    }
    // The archiver writes whatever the archive holds, under the names it holds: it gets a
    // folder of its own, and only the expected file leaves it.
    QTemporaryDir unpackDir(dataDir() + QStringLiteral(".unpack-XXXXXX"));
    if (!unpackDir.isValid()) {
        qDebug() << "fail to unzip compressed file" << archive << ": cannot make a folder to extract into:"
                 << unpackDir.errorString();
        return false;
    }
    const QString outputDir = unpackDir.path() + QLatin1Char('/');
    QProcess archiver;
    archiver.start(program, {QStringLiteral("e"), archive, QStringLiteral("-aoa"), QStringLiteral("-o") + outputDir});
    // waitForFinished() also fails when the program cannot be started. A process still
    // running after the wait is killed when 'archiver' goes away.
    if (!archiver.waitForFinished(waitMs)) {
        qDebug() << "fail to unzip compressed file, please make sure 7-zip is installed under C:\\program file\\7-zip\\" << "\n";
        qDebug() << "archiver" << program << "on" << archive << ":" << archiver.errorString();
        return false;
    }
    // 7-Zip exits with 1 for warnings (the files were extracted) and 2 or more for errors.
    if (archiver.exitStatus() != QProcess::NormalExit || archiver.exitCode() > 1) {
        const QString output = QString::fromLocal8Bit(archiver.readAllStandardError()).trimmed();
        qDebug() << "fail to unzip compressed file" << archive << ": the archiver" << program
                 << "exited with" << (archiver.exitStatus() == QProcess::NormalExit ? archiver.exitCode() : -1)
                 << output;
        return false;
    }
    // Only a plain file is taken: a link could make the feed read any file of the machine.
    const QString extracted = outputDir + expected;
    const QFileInfo extractedInfo(extracted);
    if (!extractedInfo.isFile() || extractedInfo.isSymLink())
        qDebug() << "the archive" << archive << "holds no file" << expected;
    else if (!replaceFile(extracted, dataDir() + expected)) {
        qDebug() << "fail to unzip compressed file" << archive << ": cannot move" << extracted << "to"
                 << dataDir() + expected << ":" << qt_error_string();
        return false;
    }
    // A name without "." is both the archive and the file to open: it has just been replaced.
    if (expected != feedName && !QFile::remove(archive))
        qDebug() << "cannot delete the archive" << archive;
    return true;
}

bool runFeedQuery(const QString &queryText, const QByteArray &document, QString *result)
{
    QByteArray bytes = document;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlQuery query;
    query.bindVariable(QStringLiteral("myDoc"), &device);
    query.setQuery(queryText, QUrl());
    if (!query.isValid()) {
        qDebug() << "Query " << queryText << "is not valid\n";
        return false;
    }
    result->clear();
    query.evaluateTo(result);
    return true;
}

} // namespace FeedFiles
