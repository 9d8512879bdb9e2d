/*
 * Starts the Glyphorn program with the display variables removed, once with no Qt platform set and
 * once with the offscreen one. Each run waits for it to report it is running in the expected mode,
 * then ends it and checks that it exits normally with code 0.
 */
#include <QProcess>
#include <QtTest>

// The Glyphorn stand-in runs until it is ended, with or without a display, and ends with
// status 0 on SIGTERM.
class TestGlyphorn : public QObject
{
    Q_OBJECT

private slots:
    void runsUntilEnded_data();
    void runsUntilEnded();
};

void TestGlyphorn::runsUntilEnded_data()
{
    QTest::addColumn<bool>("withPlatform");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("headless") << false << QByteArray("without a display");
    QTest::newRow("offscreen platform") << true << QByteArray("with a window");
}

void TestGlyphorn::runsUntilEnded()
{
    QFETCH(bool, withPlatform);
    QFETCH(QByteArray, expected);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone, only QT_QPA_PLATFORM decides whether a window is possible.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (withPlatform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcess glyphorn;
    glyphorn.setProcessEnvironment(environment);
    // Merged channels let the expected text match whether it goes to standard output or standard
    // error.
    glyphorn.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    // Output is collected only while QTRY spins the event loop.
    connect(&glyphorn, &QProcess::readyRead, this, [&] { output += glyphorn.readAll(); });
    glyphorn.start(QStringLiteral(GLYPHORN_PROGRAM), QStringList());
    QVERIFY(glyphorn.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("running"), 10000);
    QVERIFY(output.contains(expected));
    QCOMPARE(glyphorn.state(), QProcess::Running);

    // terminate sends SIGTERM on Unix.
    glyphorn.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(glyphorn.state(), QProcess::NotRunning, 10000);
    QCOMPARE(glyphorn.exitStatus(), QProcess::NormalExit);
    QCOMPARE(glyphorn.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestGlyphorn)
#include "tst_glyphorn.moc"
