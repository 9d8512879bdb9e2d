#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread, so that a program can end
// in an orderly way (close its connections, stop its children, exit with status 0).
// The handler only writes one byte into a socket pair; the notifier reads it on the
// event loop. stopRequested() can also be polled by code that waits without an event loop.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    static bool stopRequested();

signals:
    void stopSignalReceived(int signalNumber);

private slots:
    void readSignal();

private:
    QSocketNotifier *notifier = nullptr;
};
