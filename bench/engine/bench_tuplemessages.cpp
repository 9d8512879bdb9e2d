// Building and sending 500-tuple block messages into a loopback receiver that only drains,
// side by side with writing the same number of pre-built bytes with a plain socket write.
// Both wait, as the engine does, until the socket has handed every byte to the system.
#include "common/EngineLog.h"
#include "common/EngineSettings.h"
#include "operator/source/TupleSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Each timed iteration sends one block of this many tuples. Bytes per block are 16 + 500 × (12 +
// 40) = 26,016, and the prebuilt message has the same size.
constexpr int tuplesPerBlock = 500;
constexpr int tupleLength = 40;

// The smallest concrete TupleSource, so that sendTupleBlock can be called on its own; its
// ConsumeATuple does no work.
class BlockSource : public TupleSource
{
public:
    bool ConsumeATuple() override { return true; }
};

// A loopback connection whose far end is read and thrown away by a thread of its own.
class DrainingReceiver
{
public:
    DrainingReceiver()
    {
        // Port 0 lets the system pick a free loopback port, which is read back before the thread
        // starts.
        server.listen(QHostAddress::LocalHost, 0);
        const quint16 port = server.serverPort();
        // The reader connects with plain system calls and reads into a 64 KiB scratch buffer until
        // the peer closes or an error occurs, so the receiving side keeps being emptied.
        reader = std::thread([port] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                static char sink[1 << 16];
                while (::read(fd, sink, sizeof sink) > 0) {
                }
            }
            ::close(fd);
        });
        // Blocks up to 5 s for the thread's connection; if it never comes, socket stays null.
        server.waitForNewConnection(5000);
        socket = server.nextPendingConnection();
    }
    ~DrainingReceiver()
    {
        // Closing the accepted end makes the thread's read return 0, which ends its loop so join
        // can return.
        if (socket)
            socket->close();
        reader.join();
    }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    std::thread reader;
};

QVector<QByteArray> blockTuples()
{
    QVector<QByteArray> tuples;
    for (int i = 0; i < tuplesPerBlock; ++i)
        tuples.append(QByteArray::number(i).leftJustified(tupleLength - 1, 'x') + ' ');
    return tuples;
}

void BM_SendTupleBlock(benchmark::State &state)
{
    DrainingReceiver receiver;
    BlockSource source;
    source.setSocket(receiver.socket);
    const QVector<QByteArray> tuples = blockTuples();
    for (auto _ : state) {
        // Rebuilt every iteration because sendTupleBlock takes the timestamps by move.
        QVector<qint32> timestamps(tuplesPerBlock, 1234);
        source.sendTupleBlock(std::move(timestamps), tuples);
    }
    state.SetItemsProcessed(state.iterations() * tuplesPerBlock);
    state.SetBytesProcessed(state.iterations() * (16 + tuplesPerBlock * (12 + tupleLength)));
}
BENCHMARK(BM_SendTupleBlock);

void BM_WritePrebuiltBlock(benchmark::State &state)
{
    DrainingReceiver receiver;
    const QByteArray message(16 + tuplesPerBlock * (12 + tupleLength), 'm');
    for (auto _ : state) {
        // The same wait the engine does: keep waiting until nothing is left to write or
        // EngineSettings::socketWaitMs runs out; a failed wait (timeout or error) ends it early.
        receiver.socket->write(message);
        QDeadlineTimer deadline(EngineSettings::socketWaitMs);
        while (receiver.socket->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!receiver.socket->waitForBytesWritten(int(deadline.remainingTime())))
                break;
        }
    }
    state.SetItemsProcessed(state.iterations() * tuplesPerBlock);
    state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_WritePrebuiltBlock);

} // namespace

int main(int argc, char **argv)
{
    // The Qt sockets need a QCoreApplication, and engine log lines are swallowed so they do not
    // mix with the benchmark table.
    QCoreApplication app(argc, argv);
    EngineLog::setCaptureForTesting([](const QByteArray &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
