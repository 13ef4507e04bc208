// Ctrl-C on the terminal: the first one breaks the run, a second one (or SIGTERM,
// SIGHUP) ends the program at once after its last words.
#pragma once

#include <functional>
#include <thread>

#include <signal.h>

namespace korvex::cli {

class InterruptHandler {
public:
    // Blocks the signals in the calling thread, so construct it before any other
    // thread starts; a thread of its own then receives them.
    // `on_break` runs on the first Ctrl-C and says whether a run took the break;
    // when none did, or at the next signal, `on_quit` runs and the program ends
    // with `quit_status`.
    InterruptHandler(std::function<bool()> on_break, std::function<void()> on_quit, int quit_status);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    void Listen();

    std::function<bool()> on_break_;
    std::function<void()> on_quit_;
    int quit_status_;
    sigset_t signals_{};
    sigset_t previous_{};
    int signal_fd_ = -1;
    // Written by the destructor to end the listener: a pipe of this process,
    // which no other process can reach, unlike a signal.
    int stop_read_ = -1;
    int stop_write_ = -1;
    std::thread listener_;
};

}  // namespace korvex::cli
