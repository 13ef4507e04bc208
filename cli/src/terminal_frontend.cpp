/*
 * Handles the terminal side of a run. Progress draws a one-line bar rewritten in place with
 * carriage returns, and every note first clears that bar. Another thread hands over a note, or
 * just wakes the dispatch loop, through a mutex, a flag and a condition variable. The thread
 * waiting in WaitDispatching then prints the note, so printing is never done by the announcing
 * thread.
 */
#include "korvex/cli/terminal_frontend.h"

#include <string>

#include "korvex/cli/output.h"

namespace korvex::cli {

TerminalFrontend::TerminalFrontend(std::FILE* progress_stream, bool draw_progress)
    : stream_(progress_stream), draw_(draw_progress)
{
}

TerminalFrontend::~TerminalFrontend() { ClearBar(); }

void TerminalFrontend::ShowReport(const RunReport& /*report*/) {}

void TerminalFrontend::ShowProgress(int position)
{
    // The bar is redrawn only when the position changes; shown_ of -1 means no bar is on screen.
    if (!draw_ || position == shown_) return;
    shown_ = position;
    std::fputc('\r', stream_);
    std::fputs(ProgressBarText(position).c_str(), stream_);
    std::fflush(stream_);
}

void TerminalFrontend::SetControls(RunPhase phase, bool break_enabled)
{
    // The break note is printed once, and break_told_ is reset only when the phase returns to
    // Idle.
    if (phase == RunPhase::Running && !break_enabled && !break_told_) {
        break_told_ = true;
        ClearBar();
        std::fputs(" ...try to break... (Ctrl-C again quits at once)\n", stream_);
        std::fflush(stream_);
    }
    if (phase == RunPhase::Idle) {
        ClearBar();
        break_told_ = false;
    }
}

void TerminalFrontend::WaitDispatching(std::chrono::milliseconds limit)
{
    std::string note;
    {
        std::unique_lock lock(mutex_);
        // Returns after the limit or as soon as Announce or Wake sets woken_; clearing the flag
        // lets the next wait block again.
        wake_.wait_for(lock, limit, [this] { return woken_; });
        woken_ = false;
        note.swap(pending_note_);
    }
    // The note is printed after the lock is released, so Announce does not wait on terminal
    // output.
    if (!note.empty()) ShowNote(note);
}

void TerminalFrontend::Announce(std::string note)
{
    {
        std::lock_guard lock(mutex_);
        // A second note announced before the wait collects the first replaces it.
        pending_note_ = std::move(note);
        woken_ = true;
    }
    wake_.notify_all();
}

void TerminalFrontend::Wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void TerminalFrontend::ShowNote(const std::string& note)
{
    ClearBar();
    std::fputs(note.c_str(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

void TerminalFrontend::ClearBar()
{
    if (!draw_ || shown_ < 0) return;
    // The blank has the length of an empty bar, framed by two carriage returns, so it starts and
    // ends at the line's beginning.
    std::string blank(ProgressBarText(0).size() + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    std::fputs(blank.c_str(), stream_);
    std::fflush(stream_);
    shown_ = -1;
}

}  // namespace korvex::cli
