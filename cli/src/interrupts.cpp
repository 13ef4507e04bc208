/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls on a listener thread. The signals are blocked and
 * read from a signalfd, and a pipe byte wakes the listener when the handler is destroyed. The
 * first SIGINT calls `on_break`; if that returns true, the program goes on. Any other signal, a
 * second SIGINT or a refused break calls `on_quit` and ends the process with `quit_status`.
 */
#include "korvex/cli/interrupts.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace korvex::cli {

InterruptHandler::InterruptHandler(std::function<bool()> on_break, std::function<void()> on_quit, int quit_status)
    : on_break_(std::move(on_break)), on_quit_(std::move(on_quit)), quit_status_(quit_status)
{
    sigemptyset(&signals_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    stop_read_ = stop[0];
    stop_write_ = stop[1];
    // Blocked before the listener starts; threads this thread creates afterwards inherit the mask,
    // so for them the signals arrive only through the signalfd.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    signal_fd_ = signalfd(-1, &signals_, SFD_CLOEXEC);
    if (signal_fd_ < 0) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        close(stop_read_);
        close(stop_write_);
        throw std::system_error(error, std::generic_category(), "cannot listen for signals");
    }
    listener_ = std::thread(&InterruptHandler::Listen, this);
}

InterruptHandler::~InterruptHandler()
{
    const char stop = 's';
    // Retried on EINTR so the listener surely gets the stop byte before the join.
    while (write(stop_write_, &stop, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
    close(signal_fd_);
    close(stop_read_);
    close(stop_write_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptHandler::Listen()
{
    int interrupts = 0;
    for (;;) {
        pollfd watched[] = {{signal_fd_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) continue;
        // The stop byte wins over a signal that is pending at the same time.
        if (watched[1].revents != 0) return;
        signalfd_siginfo info{};
        // A short or failed read is skipped rather than taken as a signal.
        if (read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGINT && ++interrupts == 1 && on_break_()) continue;
        on_quit_();
        _exit(quit_status_);
    }
}

}  // namespace korvex::cli
