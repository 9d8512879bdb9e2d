#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

#include <memory>

// A connected pair of loopback sockets: `sending` is the engine's side (what a source writes
// to), `receiving` the peer that reads what arrives.
struct LoopbackPair
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> receiving;
    QTcpSocket *sending = nullptr; // child of server

    // Connects the pair; false on failure.
    bool open();
    // Reads what has arrived at `receiving` within waitMs (until nothing more comes quickly).
    QByteArray drain(int waitMs = 200);
};

// One decoded tuple message.
struct DecodedTuple
{
    qint64 timestamp = 0;
    QByteArray data;
    bool isNull = false;
};
struct DecodedMessage
{
    qint32 messageLength = 0;
    qint64 sendTime = 0;
    qint32 tupleCount = 0;
    QVector<DecodedTuple> tuples;
};

// Takes every complete tuple message from the front of bytes (removing them); false when the
// bytes are malformed.
bool takeTupleMessages(QByteArray &bytes, QVector<DecodedMessage> &messages);

// Records what the engine writes to standard output and Qt's debug output while alive.
class OutputRecorder
{
public:
    OutputRecorder();
    ~OutputRecorder();

    QStringList stdoutLines() const;
    QStringList debugLines() const;
    void clear();

private:
    QByteArray stdoutText;
};

// A process clock the test sets by hand.
struct ManualClock
{
    static qint32 value;
    static qint32 read() { return value; }
    ManualClock(qint32 start);
    ~ManualClock();
};

QByteArray fromHex(const char *spaced);
