#pragma once

#include <QByteArray>
#include <QString>

// The two web feeds of the demonstrator, made up anew for every request: each call with a
// new round number gives new values, the same round number always the same document.
namespace DemoFeeds {

constexpr int earthquakeCount = 25;
constexpr int trafficSensorCount = 20;

// <earthquakes> with one <event> per quake: <magnitude> 1-8, <depth> 0-700 km,
// <latitude> -90..90, <longitude> -180..180 (four numeric fields).
QByteArray earthquakeXml(quint64 round);

// <traffic> with one <sensor> per road sensor, attributes speed (0-130 km/h),
// flow (0-3000 vehicles/h) and occupancy (0-100 %) (three numeric fields).
QByteArray trafficXml(quint64 round);

// Packs bytes as the single member nameInArchive of a gzip file, with the archiver program
// (7z and its command line). False with *error set when the archiver fails.
bool gzipWithArchiver(const QByteArray &bytes, const QString &nameInArchive, const QString &archiver,
                      QByteArray *archive, QString *error);

} // namespace DemoFeeds
