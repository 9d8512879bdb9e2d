/*
 * Line parsers for the feed configuration and schema files. readTextLine drops a trailing LF and
 * then one CR before it; the other two functions cut a line into the pieces the web source keeps.
 */
#include "FeedConfig.h"

#include <QIODevice>

namespace FeedConfig {

QString readTextLine(QIODevice &device)
{
    QByteArray line = device.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

namespace {

QString afterFirstEquals(const QString &field)
{
    const int equals = field.indexOf(QLatin1Char('='));
    return equals < 0 ? field : field.mid(equals + 1);
}

} // namespace

bool addConfigLine(QMap<QString, QString> &map, const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (fields.size() < 3)
        return false;
    // Fields after the third are ignored. For example, "feed name=a file=b.schema" maps "a" to
    // "b.schema", and a field without "=" is kept whole.
    map.insert(afterFirstEquals(fields.at(1)), afterFirstEquals(fields.at(2)));
    return true;
}

bool schemaLineValue(const QString &line, QString *value)
{
    static const QString separator = QStringLiteral(";=");
    const int first = line.indexOf(separator);
    if (first < 0)
        return false;
    const int start = first + separator.size();
    const int second = line.indexOf(separator, start);
    *value = second < 0 ? line.mid(start) : line.mid(start, second - start);
    return true;
}

} // namespace FeedConfig
