#include "korvex/cli/interrupts.h"

#include <pthread.h>
#include <unistd.h>

namespace korvex::cli {

namespace {

// Sent by the destructor to end the listening thread.
constexpr int kStopSignal = SIGUSR2;

}  // namespace

InterruptHandler::InterruptHandler(std::function<bool()> on_break, std::function<void()> on_quit, int quit_status)
    : on_break_(std::move(on_break)), on_quit_(std::move(on_quit)), quit_status_(quit_status)
{
    sigemptyset(&signals_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, kStopSignal}) sigaddset(&signals_, signal);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    listener_ = std::thread(&InterruptHandler::Listen, this);
}

InterruptHandler::~InterruptHandler()
{
    pthread_kill(listener_.native_handle(), kStopSignal);
    listener_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptHandler::Listen()
{
    int interrupts = 0;
    for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) continue;
        if (signal == kStopSignal) return;
        if (signal == SIGINT && ++interrupts == 1 && on_break_()) continue;
        on_quit_();
        _exit(quit_status_);
    }
}

}  // namespace korvex::cli
