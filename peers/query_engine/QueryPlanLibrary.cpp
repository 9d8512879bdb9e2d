/*
 * Reads the query-plan library of a directory: parseLibraryIndex takes the plan names from
 * demo.qe_config, loadQueryPlans reads each named file under queryplan/ through parseKeyValueText,
 * and sourceRequestFor later turns a plan's source into a file or URL request using the map from
 * parseFeedAddresses. Problems are collected as text instead of ending the load.
 */
#include "QueryPlanLibrary.h"

#include <QDir>
#include <QFile>

QMap<QString, QString> parseKeyValueText(const QByteArray &text)
{
    QMap<QString, QString> values;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed(); // also drops the CR of a CR LF line end
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Only the first '=' splits, so "a=b=c" gives key a and value "b=c"; a line starting with
        // '=' has no key and is skipped. A repeated key keeps its last value.
        const int equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals).trimmed()).toLower();
        values.insert(key, QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QStringList parseLibraryIndex(const QByteArray &text, int *declaredCount)
{
    static const QByteArray key("NumberOfQueriesInLibrary");
    int count = 0;
    QStringList names;
    const int keyPos = text.indexOf(key);
    if (keyPos >= 0) {
        const int equals = text.indexOf('=', keyPos);
        // The count line must end in CR LF; without one the count runs to the end of the text and
        // no names are read.
        const int lineEnd = text.indexOf("\r\n", keyPos);
        if (equals >= 0 && (lineEnd < 0 || equals < lineEnd))
            count = text.mid(equals + 1, lineEnd < 0 ? -1 : lineEnd - equals - 1).trimmed().toInt();
        if (lineEnd >= 0) {
            // Names start after the count line and stop at a NUL byte; splitting on LF and
            // trimming accepts CR LF too. Example: "NumberOfQueriesInLibrary=2\r\nA\r\nB\r\n"
            // gives 2 and [A, B].
            QByteArray rest = text.mid(lineEnd + 2);
            const int nul = rest.indexOf('\0');
            if (nul >= 0)
                rest.truncate(nul);
            for (const QByteArray &piece : rest.split('\n')) {
                const QString name = QString::fromLatin1(piece).trimmed();
                if (!name.isEmpty())
                    names.append(name);
            }
        }
    }
    if (declaredCount)
        *declaredCount = count;
    return names;
}

PlannedSourceRequest sourceRequestFor(const QString &source, const QMap<QString, QString> &feedAddresses)
{
    PlannedSourceRequest planned;
    // The feed list is checked first, so a listed name wins even when it also looks like an
    // address.
    if (feedAddresses.contains(source)) {
        planned.kind = PlannedSourceRequest::Kind::Url;
        planned.target = feedAddresses.value(source);
    } else if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
        planned.kind = PlannedSourceRequest::Kind::Url;
        planned.target = source;
    } else {
        planned.target = source;
    }
    return planned;
}

QVector<QueryPlan> loadQueryPlans(const QString &directory, QStringList *problems)
{
    QVector<QueryPlan> plans;
    const QDir dir(directory);
    QFile index(dir.filePath(QStringLiteral("demo.qe_config")));
    if (!index.open(QIODevice::ReadOnly)) {
        problems->append(QStringLiteral("cannot read the library index %1: %2")
                             .arg(index.fileName(), index.errorString()));
        return plans;
    }
    int declared = 0;
    const QStringList names = parseLibraryIndex(index.readAll(), &declared);
    if (declared != names.size())
        problems->append(QStringLiteral("the library index announces %1 plans and lists %2; using the %2 listed")
                             .arg(declared).arg(names.size()));

    int nextId = 1;
    for (const QString &name : names) {
        // The id is taken before the checks, so skipped plans still use theirs: names a, x/y, c
        // give a the id 1 and c the id 3.
        const int id = nextId++;
        if (name.contains(QLatin1Char('/')) || name == QLatin1String("..")) {
            problems->append(QStringLiteral("plan name %1 is not a file name of queryplan/; skipped").arg(name));
            continue;
        }
        QFile file(dir.filePath(QStringLiteral("queryplan/") + name));
        if (!file.open(QIODevice::ReadOnly)) {
            problems->append(QStringLiteral("cannot read plan %1: %2").arg(file.fileName(), file.errorString()));
            continue;
        }
        QueryPlan plan;
        plan.queryPlanId = id;
        plan.name = name;
        plan.values = parseKeyValueText(file.readAll());
        plan.source = plan.values.value(QStringLiteral("source"));
        if (plan.source.isEmpty() || plan.source.startsWith(QLatin1String("??"))) {
            problems->append(QStringLiteral("plan %1 names no source; skipped").arg(name));
            continue;
        }
        plans.append(plan);
    }
    return plans;
}

QMap<QString, QString> parseFeedAddresses(const QByteArray &text)
{
    QMap<QString, QString> addresses;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        const int equals = line.indexOf('=');
        // Unlike plan keys, feed names keep their case; a repeated name keeps its last address.
        if (line.isEmpty() || line.startsWith('#') || equals <= 0)
            continue;
        addresses.insert(QString::fromUtf8(line.left(equals).trimmed()), QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return addresses;
}
