/*
 * Reads and writes the query-plan library index. parseLibraryIndex splits the bytes at the count
 * key into a kept prefix, the count and the plan names; composeLibraryIndex joins a prefix, a
 * count and names with CRLF. emptyLibraryIndex is simply the parse of the key followed by "=0".
 */
#include "LibraryIndex.h"

namespace {
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
}

LibraryIndex parseLibraryIndex(const QByteArray &bytes)
{
    LibraryIndex index;
    const QByteArray key(libraryCountKey);
    const int keyPos = bytes.indexOf(key);
    const int equalsPos = keyPos < 0 ? -1 : bytes.indexOf('=', keyPos);
    if (equalsPos < 0) {
        index.countPrefix = (keyPos < 0 ? bytes : bytes.left(keyPos)) + key + '=';
        index.countValuePos = index.countPrefix.size();
        return index;
    }

    index.hasKey = true;
    index.countValuePos = equalsPos + 1;
    index.countPrefix = bytes.left(index.countValuePos);
    // The search starts at the key, not at the count: for "NumberOfQueriesInLibrary\r\n=3" the
    // line end lies before the '=', countText stays empty and planCount reads 0.
    index.countLineEnd = bytes.indexOf(lineEnd, keyPos);

    QByteArray countText;
    if (index.countLineEnd < 0)
        countText = bytes.mid(index.countValuePos);
    else if (index.countLineEnd > index.countValuePos)
        countText = bytes.mid(index.countValuePos, index.countLineEnd - index.countValuePos);
    bool countOk = false;
    index.planCount = countText.toInt(&countOk, 10);
    if (!countOk)
        index.planCount = 0;

    if (index.countLineEnd >= 0) {
        QByteArray names = bytes.mid(index.countLineEnd + lineEnd.size());
        // Everything from the first NUL byte on is dropped before splitting.
        const int nul = names.indexOf('\0');
        if (nul >= 0)
            names.truncate(nul);
        index.planNames = QString::fromLatin1(names).split(QLatin1String(lineEnd), Qt::KeepEmptyParts);
    }
    return index;
}

LibraryIndex emptyLibraryIndex()
{
    return parseLibraryIndex(QByteArray(libraryCountKey) + "=0");
}

QByteArray composeLibraryIndex(const QByteArray &countPrefix, int planCount,
                               const QStringList &planNames)
{
    QByteArray bytes = countPrefix;
    bytes += QByteArray::number(planCount);
    for (const QString &name : planNames) {
        bytes += lineEnd;
        bytes += name.trimmed().toLatin1();
    }
    return bytes;
}
