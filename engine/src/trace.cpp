/* The run's work tree (see trace.h): one list of nodes under a lock, and per
   thread the chain it records into and its processor clock at the last
   step.  Nothing here runs unless a trace is open. */
#include "trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "clocks.h"

namespace {

struct trace_node {
    char kind;  /* 'I', 'R' or 'W' */
    int parent;
    int threads;
    int64_t nanoseconds;
    const char *phase;
};

/* The tree of the open trace. */
struct trace_tree {
    std::atomic<bool> open{false};
    std::mutex lock;
    std::vector<trace_node> nodes;  /* guarded by lock */
};
trace_tree tree;

/* The chain this thread records into (-1: none), its open work node and
   the clock reading from which its next work counts. */
thread_local int chain = -1;
thread_local int work = -1;
thread_local int64_t stamp = 0;
thread_local const char *phase = "";

int add_node(char kind, int parent, int threads, const char *node_phase)
{
    std::lock_guard<std::mutex> hold(tree.lock);
    tree.nodes.push_back({kind, parent, threads, 0, node_phase});
    return static_cast<int>(tree.nodes.size() - 1);
}

/* Books the thread's processor time since its stamp to its chain. */
void close_work()
{
    if (chain < 0) return;
    const int64_t now = thread_cpu_nanoseconds();
    const int64_t spent = now - stamp;
    stamp = now;
    if (spent <= 0) return;
    if (work < 0) work = add_node('W', chain, 1, phase);
    std::lock_guard<std::mutex> hold(tree.lock);
    tree.nodes[static_cast<size_t>(work)].nanoseconds += spent;
}

}  // namespace

void trace_start(const char *start_phase)
{
    {
        std::lock_guard<std::mutex> hold(tree.lock);
        tree.nodes.clear();
        tree.nodes.push_back({'I', -1, 1, 0, start_phase});
    }
    chain = 0;
    work = -1;
    phase = start_phase;
    stamp = thread_cpu_nanoseconds();
    tree.open.store(true, std::memory_order_release);
}

int trace_finish(const char *path)
{
    if (!tree.open.load(std::memory_order_acquire)) return 0;
    close_work();
    tree.open.store(false, std::memory_order_release);
    chain = work = -1;
    std::vector<trace_node> taken;
    {
        std::lock_guard<std::mutex> hold(tree.lock);
        taken.swap(tree.nodes);
    }
    FILE *file = std::fopen(path, "w");
    if (!file) return errno ? errno : EIO;
    for (size_t i = 0; i < taken.size(); ++i) {
        const trace_node &n = taken[i];
        std::fprintf(file, "%zu %c %d %d %lld %s\n", i, n.kind, n.parent, n.threads,
                     static_cast<long long>(n.nanoseconds), n.phase);
    }
    const int failed = std::ferror(file);
    const int closed = std::fclose(file);
    return failed || closed != 0 ? (errno ? errno : EIO) : 0;
}

void trace_phase(const char *next)
{
    if (!tree.open.load(std::memory_order_relaxed)) return;
    close_work();
    work = -1;
    phase = next;
}

int trace_region_begin(int threads)
{
    if (!tree.open.load(std::memory_order_relaxed) || chain < 0) return -1;
    close_work();
    work = -1;
    return add_node('R', chain, threads, phase);
}

void trace_region_end(int region)
{
    if (region < 0) return;
    stamp = thread_cpu_nanoseconds();
    work = -1;
}

void trace_item::begin(int region)
{
    const char *region_phase;
    {
        std::lock_guard<std::mutex> hold(tree.lock);
        region_phase = tree.nodes[static_cast<size_t>(region)].phase;
    }
    saved_chain_ = chain;
    saved_phase_ = phase;
    chain = add_node('I', region, 1, region_phase);
    work = -1;
    phase = region_phase;
    stamp = thread_cpu_nanoseconds();
    active_ = true;
}

void trace_item::end()
{
    close_work();
    chain = saved_chain_;
    work = -1;
    phase = saved_phase_;
    stamp = thread_cpu_nanoseconds();
}

void trace_abandon() { tree.open.store(false); }
