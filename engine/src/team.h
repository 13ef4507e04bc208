/* Teams for one product: the calling thread and idle workers of the
   multiplication layer's pool, which lives from mul_prepare to mul_finish.
   No thread is started here, so a product inside a block or a join costs no
   thread starts, and waiting members sleep instead of spinning. */
#ifndef KORVEX_ENGINE_TEAM_H
#define KORVEX_ENGINE_TEAM_H

#include <atomic>
#include <condition_variable>
#include <mutex>

/* Every member waits here until all have come.  A member spins a little
   (the others are usually a few microseconds behind), then sleeps.  Our own
   rather than std::barrier: that one's shared wait tables are unique symbols,
   which would make the engine library impossible to unload. */
class team_barrier {
public:
    explicit team_barrier(int members) : members_(members) {}
    void arrive_and_wait();

private:
    const int members_;
    int arrived_ = 0;                    /* guarded by lock_ */
    std::atomic<unsigned> generation_{0};
    std::mutex lock_;
    std::condition_variable wake_;
};

struct team_sync {
    int member;                  /* 0 is the calling thread */
    int members;
    team_barrier *all;           /* every member of this team; null when alone */
};

/* Waits for the whole team; never blocks a team of one. */
inline void team_wait(const team_sync &t)
{
    if (t.all) t.all->arrive_and_wait();
}

/* Runs body(argument, sync) on the calling thread (member 0) and on up to
   threads - 1 idle pool workers (members 1..), and returns once every member
   has returned; the members are those the pool could give, so a team may be
   smaller than asked, never bigger.  Returns the team's size.  Memory that
   runs out in any member is thrown again here once all have returned; a
   body that allocates must therefore not wait at the team's barrier (a
   member that left early would never arrive). */
int team_run(int threads, void (*body)(void *argument, const team_sync &sync), void *argument);

/* The biggest team there could be: the calling thread and every worker of
   the pool (during a run, all the threads the run has). */
int team_most_threads();

#endif
