/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received() by way of a Unix socket pair. The
 * signal handler writes each signal's number as one byte into one end; a QSocketNotifier on the
 * other end wakes the event loop, and readSignals emits received() once per byte. The sockets are
 * a single global, so only one QuitSignals may exist at a time. The destructor puts back the
 * default actions before it closes the sockets.
 */
#include "korvex/window/quit_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include <sys/socket.h>
#include <unistd.h>

namespace korvex::window {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end ([0]) and the event loop's end ([1]). The handler can reach
// nothing but a plain global.
int signal_sockets[2] = {-1, -1};

extern "C" void WriteSignalNumber(int signal_number)
{
    // The handler may run between any two instructions of the interrupted code, so it restores
    // errno, which write() may change.
    const int saved_errno = errno;
    // Every watched signal number fits in one byte.
    const auto byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: with the buffer full the signal is already pending to be read.
    [[maybe_unused]] const ssize_t written = ::write(signal_sockets[0], &byte, 1);
    errno = saved_errno;
}

void SetAction(int signal_number, void (*handler)(int))
{
    // Value-initialisation zeroes every field of the struct that is not set below.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals restart instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    // A second instance would take over the socket pair that the first one still reads.
    if (signal_sockets[0] != -1) throw std::logic_error("the quit signals are already watched");
    // SOCK_NONBLOCK keeps the handler's write from ever blocking and lets readSignals drain the
    // socket without waiting; SOCK_CLOEXEC keeps both ends out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signal_sockets) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot watch for quit signals");
    notifier_ = new QSocketNotifier(signal_sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    // The handlers are installed only once the sockets and the notifier exist, so a signal never
    // writes to -1.
    for (const int signal_number : kSignals) SetAction(signal_number, WriteSignalNumber);
}

QuitSignals::~QuitSignals()
{
    // The handlers are reset first, so none can write to a socket while it is being closed.
    for (const int signal_number : kSignals) SetAction(signal_number, SIG_DFL);
    delete notifier_;
    for (int& socket : signal_sockets) {
        ::close(socket);
        socket = -1;
    }
}

void QuitSignals::readSignals()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(signal_sockets[1], numbers, sizeof numbers);
        // The socket is non-blocking, so an empty buffer returns -1 (EAGAIN) and ends the loop
        // rather than waiting.
        if (count <= 0) return;
        // Each byte is one signal: two SIGINTs delivered before the loop runs emit
        // received(SIGINT) twice.
        for (ssize_t i = 0; i < count; ++i) emit received(numbers[i]);
    }
}

}  // namespace korvex::window
