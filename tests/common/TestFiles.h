#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace TestFiles {

// Writes content to path, replacing the file; a file that cannot be written fails the test.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QLatin1String(": ") + file.errorString()));
    QCOMPARE(file.write(content), qint64(content.size()));
}

} // namespace TestFiles
