/*
 * Keeps the socket pair and the stop flag as file-scope state shared by every StopSignals object.
 * Only the first constructor creates the pair. Each instance watches the read end, and destroying
 * any instance restores the default handling of both signals for the whole process.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// -1 marks a pair that is not yet created or failed to be created.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopFlag = 0;

void onStopSignal(int signalNumber)
{
    stopFlag = 1;
    const char byte = static_cast<char>(signalNumber);
    if (signalPipe[0] >= 0) {
        // Nothing sensible can be done about a full pipe inside a signal handler.
        [[maybe_unused]] ssize_t written = ::write(signalPipe[0], &byte, 1);
    }
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // If socketpair fails, both ends are reset to -1. The handler then skips the write and no
    // notifier is made, but stopRequested still works.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    if (signalPipe[1] >= 0) {
        notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool StopSignals::stopRequested()
{
    return stopFlag != 0;
}

void StopSignals::readSignal()
{
    char byte = 0;
    // Each read takes one byte, i.e. one signal. A second pending byte keeps the notifier active,
    // so it is read on the next activation.
    if (::read(signalPipe[1], &byte, 1) == 1) {
        emit stopSignalReceived(static_cast<unsigned char>(byte));
    }
}
