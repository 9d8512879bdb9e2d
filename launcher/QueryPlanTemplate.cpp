/*
 * Names the template file for a source and splices values into a plan's bytes, one placeholder at
 * a time.
 */
#include "QueryPlanTemplate.h"

#include "QueryPlanParameters.h"

QString templateFileName(int sourceIndex, bool summarize)
{
    QString name;
    if (const DataSourceInfo *source = dataSourceAt(sourceIndex))
        name += QLatin1String(source->dimension);
    name += summarize ? QLatin1String("_sum") : QLatin1String("_no_sum");
    name += QLatin1String(".txt");
    return name;
}

void replacePlaceholder(QByteArray &plan, const QByteArray &placeholder, const QString &value,
                        int position)
{
    const QByteArray tail = plan.mid(position + placeholder.size());
    plan.truncate(position);
    plan += value.toLatin1();
    plan += tail;
}

bool replaceFirstPlaceholder(QByteArray &plan, const QByteArray &placeholder, const QString &value)
{
    // Only the first match is replaced. A later duplicate needs another call.
    const int position = plan.indexOf(placeholder);
    if (position < 0)
        return false;
    replacePlaceholder(plan, placeholder, value, position);
    return true;
}
