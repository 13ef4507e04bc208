/* The run's work as a tree, for projecting the run onto more processors than
   this machine has: serial chains of processor time and parallel regions
   whose items are chains again.  Kept only while a trace is open (the
   KORVEX_TRACE file of a run); when none is, every entry is one load and one
   branch and records nothing.

   Node kinds in the file, one line each, "id kind parent threads ns phase":
     I  an item: a chain of work run by one thread, its children in order;
     R  a parallel region: its items ran on `threads` threads, in the order
        of their ids (dynamic: each to the first free thread);
     W  processor time of the chain it belongs to, in nanoseconds.
   Node 0 is the run's main chain; `phase` names the step of the run a node
   belongs to (sieve, series, join, div, root, mul). */
#ifndef KORVEX_ENGINE_TRACE_H
#define KORVEX_ENGINE_TRACE_H

#include <cstdint>

/* Opens the trace of this run on the calling thread (node 0), phase `phase`. */
void trace_start(const char *phase);
/* Closes the main chain and writes the tree to `path`; returns 0 on success,
   else errno.  Drops the tree either way. */
int trace_finish(const char *path);

/* Closes the trace without writing it: a stopped run leaves none. */
void trace_abandon();

/* The calling thread's steps from here belong to `phase` (a literal). */
void trace_phase(const char *phase);

/* A parallel region of the calling thread's chain, run on `threads` threads;
   -1 when no trace is open.  The caller's processor time until
   trace_region_end is that of the region's items, not its own. */
int trace_region_begin(int threads);
void trace_region_end(int region);

/* The calling thread works on an item of `region` for the scope's life. */
class trace_item {
public:
    explicit trace_item(int region)
    {
        if (region >= 0) begin(region);
    }
    ~trace_item()
    {
        if (active_) end();
    }
    trace_item(const trace_item &) = delete;
    trace_item &operator=(const trace_item &) = delete;

private:
    void begin(int region);
    void end();
    bool active_ = false;
    int saved_chain_ = -1;
    const char *saved_phase_ = nullptr;
};

#endif
