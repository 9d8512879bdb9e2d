/*
 * Generates demo earthquake and traffic XML documents and gzips a payload with an external
 * archiver program. Each document draws its values from a 64-bit Mersenne Twister seeded from the
 * round number and a fixed feed number (1 for earthquakes, 2 for traffic), so a round repeats its
 * numbers. The timestamps, however, come from the current UTC clock. gzipWithArchiver writes the
 * bytes into a temporary directory, runs the archiver there and reads back the packed file. The
 * directory and everything in it go away when the QTemporaryDir leaves scope.
 */
#include "DemoFeeds.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

namespace {

// The archiver gets 30 seconds to finish before the run counts as failed.
constexpr int archiverWaitMs = 30000;

class Dice
{
public:
    // Multiplication binds tighter than XOR, so the seed is (round × constant) ^ feed. The
    // multiply spreads consecutive rounds apart, and feed keeps the two feeds of one round apart.
    Dice(quint64 round, quint64 feed) : engine(round * 0x9E3779B97F4A7C15ull ^ feed) {}
    // Each call advances the shared engine. Reordering or adding draws therefore changes every
    // later value of that round.
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); }

private:
    std::mt19937_64 engine;
};

// Fixed notation: number(2.75, 1) gives "2.8", and number(1350.4, 0) gives "1350".
QByteArray number(double value, int decimals)
{
    return QByteArray::number(value, 'f', decimals);
}

} // namespace

QByteArray DemoFeeds::earthquakeXml(quint64 round)
{
    Dice dice(round, 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<earthquakes generated=\""
        + now.toString(Qt::ISODate).toLatin1() + "\" round=\"" + QByteArray::number(round) + "\">\n";
    for (int i = 0; i < earthquakeCount; ++i) {
        // Small quakes are far more frequent than large ones.
        const double magnitude = 1.0 + 7.0 * dice.uniform(0, 1) * dice.uniform(0, 1);
        // Event ids combine round and position, e.g. q7-3 for the third event of round 7.
        xml += "  <event id=\"q" + QByteArray::number(round) + '-' + QByteArray::number(i + 1) + "\">"
            + "<magnitude>" + number(magnitude, 1) + "</magnitude>"
            + "<depth>" + number(dice.uniform(0, 1) * dice.uniform(0, 700), 1) + "</depth>"
            + "<latitude>" + number(dice.uniform(-90, 90), 3) + "</latitude>"
            + "<longitude>" + number(dice.uniform(-180, 180), 3) + "</longitude>"
            + "<time>" + now.addSecs(-60 * (i + 1)).toString(Qt::ISODate).toLatin1() + "</time>"
            + "</event>\n";
    }
    xml += "</earthquakes>\n";
    return xml;
}

QByteArray DemoFeeds::trafficXml(quint64 round)
{
    Dice dice(round, 2);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<traffic generated=\""
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + "\" round=\""
        + QByteArray::number(round) + "\">\n";
    for (int i = 0; i < trafficSensorCount; ++i) {
        // Busy roads are slow: speed falls as occupancy rises.
        const double occupancy = dice.uniform(2, 60);
        // With occupancy 30 and no noise, speed is 125 − 48 = 77 and flow is 30 × 45 = 1350. The
        // bounds keep speed in [5, 130] and flow in [0, 3000].
        const double speed = qBound(5.0, 125.0 - 1.6 * occupancy + dice.uniform(-10, 10), 130.0);
        const double flow = qBound(0.0, occupancy * 45.0 + dice.uniform(-150, 150), 3000.0);
        // Ids are padded to two digits (S01, S02). rightJustified does not truncate, so S100 would
        // keep its three digits. Roads cycle A1 to A7 through i % 7 + 1.
        xml += "  <sensor id=\"S" + QByteArray::number(i + 1).rightJustified(2, '0') + "\" road=\"A"
            + QByteArray::number(i % 7 + 1) + "\" speed=\"" + number(speed, 1) + "\" flow=\""
            + number(flow, 0) + "\" occupancy=\"" + number(occupancy, 1) + "\"/>\n";
    }
    xml += "</traffic>\n";
    return xml;
}

bool DemoFeeds::gzipWithArchiver(const QByteArray &bytes, const QString &nameInArchive, const QString &archiver,
                                 QByteArray *archive, QString *error)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = QStringLiteral("no temporary directory: ") + work.errorString();
        return false;
    }
    QFile plain(work.filePath(nameInArchive));
    // A short write counts as a failure, just like a failed open.
    if (!plain.open(QIODevice::WriteOnly) || plain.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(plain.fileName(), plain.errorString());
        return false;
    }
    plain.close();

    const QString archiveName = nameInArchive + QStringLiteral(".gz");
    QProcess process;
    process.setWorkingDirectory(work.path());
    // Merging the channels lets readAll collect stderr together with stdout for the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The archive and input names are relative, so they resolve inside the working directory set
    // above.
    process.start(archiver, {QStringLiteral("a"), QStringLiteral("-tgzip"), QStringLiteral("-bd"), archiveName, nameInArchive});
    if (!process.waitForFinished(archiverWaitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // A program that never started has only errorString to explain it. Otherwise the last
        // three lines of its output are kept.
        const QString reason = process.error() == QProcess::FailedToStart
            ? process.errorString()
            : QString::fromLocal8Bit(process.readAll()).trimmed().section(QLatin1Char('\n'), -3);
        *error = QStringLiteral("%1 could not pack %2: %3").arg(archiver, nameInArchive, reason);
        // On a timeout the archiver may still be running. Killing it and waiting briefly lets it
        // end before QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Exit code 0 does not prove that the archive exists, so its absence is reported separately.
    QFile packed(work.filePath(archiveName));
    if (!packed.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 left no %2").arg(archiver, archiveName);
        return false;
    }
    *archive = packed.readAll();
    return true;
}
