#pragma once

// Helpers shared by the launcher's window tests: a laid-out demonstrator tree in a temporary
// directory, and a recorder for the critical messages the window shows.

#include "CriticalMessage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// launcher/, kestrune_query_engine/ with the installed templates, an empty queryplan/ and a
// library index, and the engines' empty directories. While the tree lives, the current
// directory is its launcher/ folder, as it is for the real launcher.
class LauncherTestTree
{
public:
    explicit LauncherTestTree(const QByteArray &indexBytes = QByteArrayLiteral("NumberOfQueriesInLibrary=0"))
        : previousDirectory(QDir::currentPath())
    {
        const QDir root(dir.path());
        for (const char *folder : {"launcher", "kestrune_gen_engine", "glyphorn_qt_stream",
                                   "kestrune_query_engine/template", "kestrune_query_engine/queryplan"})
            root.mkpath(QLatin1String(folder));
        const QDir installed(QStringLiteral(KESTRUNE_TEMPLATE_DIR));
        for (const QString &name : installed.entryList(QDir::Files))
            QFile::copy(installed.filePath(name), path(QStringLiteral("kestrune_query_engine/template/") + name));
        write(QStringLiteral("kestrune_query_engine/demo.qe_config"), indexBytes);
        QDir::setCurrent(path(QStringLiteral("launcher")));
    }

    ~LauncherTestTree() { QDir::setCurrent(previousDirectory); }

    LauncherTestTree(const LauncherTestTree &) = delete;
    LauncherTestTree &operator=(const LauncherTestTree &) = delete;

    QString path(const QString &relative) const { return dir.filePath(relative); }

    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool write(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

    QByteArray index() const { return read(QStringLiteral("kestrune_query_engine/demo.qe_config")); }
    QByteArray plan(const QString &name) const { return read(QStringLiteral("kestrune_query_engine/queryplan/") + name); }
    bool planExists(const QString &name) const { return exists(QStringLiteral("kestrune_query_engine/queryplan/") + name); }

private:
    QTemporaryDir dir;
    QString previousDirectory;
};

using Message = QPair<QString, QString>; // title, text

// Records every critical message while it lives, instead of showing a box.
class CriticalMessageRecorder
{
public:
    CriticalMessageRecorder()
    {
        previous = setCriticalMessageHandler([this](const QString &title, const QString &text) {
            messages.append({title, text});
        });
    }
    ~CriticalMessageRecorder() { setCriticalMessageHandler(previous); }

    CriticalMessageRecorder(const CriticalMessageRecorder &) = delete;
    CriticalMessageRecorder &operator=(const CriticalMessageRecorder &) = delete;

    QList<Message> takeAll() { return std::exchange(messages, {}); }

    QList<Message> messages;

private:
    CriticalMessageHandler previous;
};
