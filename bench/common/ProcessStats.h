#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// What the kernel says about another process (Linux /proc), for the programs that measure
// a running engine.
namespace ProcessStats {

// User + system time of a process, in clock ticks; -1 when it cannot be read.
inline qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks: utime and
    // stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// A kB value of /proc/<pid>/status, e.g. key "VmHWM:"; -1 when it cannot be read.
inline qint64 statusKb(qint64 pid, const char *key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace ProcessStats
