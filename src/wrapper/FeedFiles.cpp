#include "FeedFiles.h"

#include "SyncHttp.h"
#include "common/EngineSettings.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <QXmlQuery>

#include "common/EngineLog.h"

namespace FeedFiles {

namespace {

QString dataDir()
{
    return QString::fromLatin1(EngineSettings::dataDir);
}

} // namespace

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
    const QString path = dataDir() + feedFileName(address);
    qDebug() << path << "\n";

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
    const QString program = EngineSettings::archiverProgram();
    QProcess archiver;
    archiver.start(program, {QStringLiteral("e"), archive, QStringLiteral("-aoa"), QStringLiteral("-o") + dataDir()});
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
    // A name without "." is both the archive and the file to open: keep what was extracted.
    if (unpackedFileName(feedName) != feedName && !QFile::remove(archive))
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
