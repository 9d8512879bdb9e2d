// The two text files that describe a web feed: the source configuration read by
// readSourceConfig and a schema file read by readSchema, as the files stand on disk.
//
// Input: byte 0 even: the rest is "./data/source.config"; odd: the rest is the schema file of
// the feed (the configuration then maps the feed to it).

#include "FuzzSupport.h"

#include "wrapper/DataWrapper.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

const QString feedAddress = QStringLiteral("http://127.0.0.1/feed.xml");

void writeFile(const QString &path, const char *bytes, int size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes, size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::setUp();
    QDir().mkpath(QStringLiteral("data/schemas"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);

    if (data[0] % 2 == 0) {
        writeFile(QStringLiteral("data/source.config"), bytes, length);
        DataWrapper wrapper(feedAddress);
        // Every key and value comes from one line: neither holds a line end.
        for (auto it = wrapper.sourceConfig().cbegin(); it != wrapper.sourceConfig().cend(); ++it) {
            FUZZ_CHECK(!it.key().contains(QLatin1Char('\n')));
            FUZZ_CHECK(!it.value().contains(QLatin1Char('\n')));
        }
        // The schema named by the configuration is read only when it is the fuzzed feed's own:
        // a configuration may name any file, which is the administrator's business.
        return 0;
    }

    const QByteArray config = "feed url=" + feedAddress.toUtf8() + " schema=feed.txt\n";
    writeFile(QStringLiteral("data/source.config"), config.constData(), config.size());
    writeFile(QStringLiteral("data/schemas/feed.txt"), bytes, length);
    DataWrapper wrapper(feedAddress);
    const QStringList values = wrapper.readSchema();
    FUZZ_CHECK(values.size() <= QByteArray(bytes, length).count('\n') + 1);
    for (const QString &value : values)
        FUZZ_CHECK(!value.contains(QLatin1String(";=")));
    return 0;
}
