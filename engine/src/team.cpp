/* Teams on the pool of FLINT's workers (see team.h). */
#include "team.h"

#include "out_of_memory.h"

#include <atomic>
#include <new>
#include <vector>

#include <flint/flint.h>
#include <flint/thread_pool.h>

namespace {

// State one team_run shares with its pool workers. It lives on team_run's stack, which is sound
// only because team_run waits for every worker before it returns.
struct team_call {
    void (*body)(void *, const team_sync &);
    void *argument;
    int members;
    team_barrier *all;
    // Starts at 1 because member 0 is the caller. Each worker's fetch_add takes a distinct number
    // from 1 to members - 1, given in the order the workers start, not the order they were woken.
    std::atomic<int> next_member;
    // Set by any member that caught bad_alloc. Several members may set it, but team_run throws
    // only once, after all workers have been waited for.
    std::atomic<int> out_of_memory;
};

/* Runs a member's body; memory that runs out there is counted, not thrown
   out of a pool worker. */
void run_member(team_call *call, const team_sync &sync)
{
    try {
        call->body(call->argument, sync);
    } catch (const std::bad_alloc &) {
        call->out_of_memory.store(1);
    }
}

void member_entry(void *argument)
{
    team_call *call = static_cast<team_call *>(argument);
    // The member number is drawn only once this worker is actually running the call.
    run_member(call, team_sync{call->next_member.fetch_add(1), call->members, call->all});
}

}  // namespace

void team_barrier::arrive_and_wait()
{
    /* The generation moves on only once every member has arrived, this one
       included, so the value read before arriving is this round's. */
    const unsigned round = generation_.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The last arrival resets the count before moving the generation on, so the next round
        // counts from zero. It does both under the lock, so a waiter that checks its predicate
        // under the same lock cannot miss the notify.
        if (++arrived_ == members_) {
            arrived_ = 0;
            generation_.fetch_add(1, std::memory_order_release);
            wake_.notify_all();
            return;
        }
    }
    // Spins at most 2000 reads of the generation before falling back to sleeping on the condition
    // variable.
    for (int spin = 0; spin < 2000; ++spin) {
        if (generation_.load(std::memory_order_acquire) != round) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is rechecked under the lock, so spurious wakeups and a generation moved on
    // before the wait began both return correctly.
    wake_.wait(hold, [&] { return generation_.load(std::memory_order_acquire) != round; });
}

int team_run(int threads, void (*body)(void *, const team_sync &), void *argument)
{
    std::vector<thread_pool_handle> workers;
    // The pool may hand out fewer workers than asked, so the vector is shrunk to the count it
    // returns. For example, threads = 4 with 2 idle workers gives members = 3.
    if (threads > 1 && global_thread_pool_initialized) {
        workers.resize(static_cast<size_t>(threads - 1));
        workers.resize(static_cast<size_t>(
            thread_pool_request(global_thread_pool, workers.data(), static_cast<slong>(threads - 1))));
    }
    const int members = static_cast<int>(workers.size()) + 1;
    if (members == 1) {
        // A team of one gets a null barrier, so team_wait in the body returns at once.
        body(argument, team_sync{0, 1, nullptr});
        return 1;
    }
    team_barrier all(members);
    team_call call{body, argument, members, &all, {1}, {0}};
    // Every worker is woken before the caller runs as member 0, so the barrier can be reached by
    // all members.
    for (thread_pool_handle worker : workers) thread_pool_wake(global_thread_pool, worker, 0, member_entry, &call);
    run_member(&call, team_sync{0, members, &all});
    // Each worker is waited for before it is given back; call and all must stay alive until then.
    for (thread_pool_handle worker : workers) {
        thread_pool_wait(global_thread_pool, worker);
        thread_pool_give_back(global_thread_pool, worker);
    }
    // Rethrown only here, once no member can still touch call.
    if (call.out_of_memory.load()) throw_out_of_memory();
    return members;
}

int team_most_threads()
{
    if (!global_thread_pool_initialized) return 1;
    // The pool's workers plus the calling thread.
    return static_cast<int>(thread_pool_get_size(global_thread_pool)) + 1;
}
