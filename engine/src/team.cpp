/* Teams on the pool of FLINT's workers (see team.h). */
#include "team.h"

#include <atomic>
#include <vector>

#include <flint/flint.h>
#include <flint/thread_pool.h>

namespace {

struct team_call {
    void (*body)(void *, const team_sync &);
    void *argument;
    int members;
    std::barrier<> *all;
    std::atomic<int> next_member;
};

void member_entry(void *argument)
{
    team_call *call = static_cast<team_call *>(argument);
    const team_sync sync{call->next_member.fetch_add(1), call->members, call->all};
    call->body(call->argument, sync);
}

}  // namespace

int team_run(int threads, void (*body)(void *, const team_sync &), void *argument)
{
    std::vector<thread_pool_handle> workers;
    if (threads > 1 && global_thread_pool_initialized) {
        workers.resize(static_cast<size_t>(threads - 1));
        workers.resize(static_cast<size_t>(
            thread_pool_request(global_thread_pool, workers.data(), static_cast<slong>(threads - 1))));
    }
    const int members = static_cast<int>(workers.size()) + 1;
    if (members == 1) {
        body(argument, team_sync{0, 1, nullptr});
        return 1;
    }
    std::barrier<> all(members);
    team_call call{body, argument, members, &all, {1}};
    for (thread_pool_handle worker : workers) thread_pool_wake(global_thread_pool, worker, 0, member_entry, &call);
    body(argument, team_sync{0, members, &all});
    for (thread_pool_handle worker : workers) {
        thread_pool_wait(global_thread_pool, worker);
        thread_pool_give_back(global_thread_pool, worker);
    }
    return members;
}
