#include "span.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace korvex::bench {

namespace {

void Fail(int line, const std::string& why)
{
    throw std::runtime_error("trace line " + std::to_string(line) + ": " + why);
}

void AddNode(WorkTree& tree, int line, int id, char kind, int parent, int threads, long long nanoseconds,
             const std::string& phase)
{
    if (id != static_cast<int>(tree.nodes.size())) Fail(line, "ids must count up from 0");
    if (kind != 'I' && kind != 'R' && kind != 'W') Fail(line, "unknown kind");
    if (id == 0 ? (kind != 'I' || parent != -1) : (parent < 0 || parent >= id)) Fail(line, "bad parent");
    if (id > 0) {
        const char parent_kind = tree.nodes[static_cast<size_t>(parent)].kind;
        if (parent_kind == 'W' || (parent_kind == 'R') != (kind == 'I')) Fail(line, "a region holds chains, a chain the rest");
        tree.nodes[static_cast<size_t>(parent)].children.push_back(id);
    }
    if (threads < 1 || nanoseconds < 0) Fail(line, "bad threads or time");
    tree.nodes.push_back({kind, parent, threads, static_cast<double>(nanoseconds) / 1e9, phase, {}});
}

// The tree run by virtual threads on `cores` cores.  A thread runs its chain's work in
// order; at a region it becomes member 0 of a team of the recorded size (no bigger
// than the region's items), and each member takes the region's next item when it is
// free; the thread goes on once every item is done.  While more threads work than
// there are cores, each gets an equal share of them.
class Schedule {
public:
    Schedule(const WorkTree& tree, int cores) : tree_(tree), cores_(cores) {}

    Projection Run()
    {
        threads_.push_back(Thread{{Frame{0, 0, -1}}, 0, false, -1, ""});
        ready_.push_back(0);
        Projection projection;
        for (;;) {
            while (!ready_.empty()) {
                const int t = ready_.back();
                ready_.pop_back();
                Step(t);
            }
            std::vector<int> working;
            for (size_t t = 0; t < threads_.size(); ++t)
                if (threads_[t].working) working.push_back(static_cast<int>(t));
            if (working.empty()) break;
            const double rate = std::min(1.0, static_cast<double>(cores_) / static_cast<double>(working.size()));
            double least = threads_[static_cast<size_t>(working[0])].remaining;
            for (int t : working) least = std::min(least, threads_[static_cast<size_t>(t)].remaining);
            const double elapsed = least / rate;
            projection.seconds += elapsed;
            projection.critical_path[MainPhase()] += elapsed;
            for (int t : working) {
                Thread& thread = threads_[static_cast<size_t>(t)];
                thread.remaining -= elapsed * rate;
                if (thread.remaining <= least * 1e-12) {
                    thread.working = false;
                    ready_.push_back(t);
                }
            }
        }
        for (const auto& node : tree_.nodes)
            if (node.kind == 'W') projection.work += node.seconds;
        return projection;
    }

private:
    struct Frame {
        int chain;
        size_t next;
        int team;  // the team whose item this chain is, -1 for the main chain
    };
    struct Thread {
        std::vector<Frame> stack;
        double remaining;
        bool working;
        int waiting;        // the team whose items it waits for, -1 when not waiting
        std::string phase;  // of the work it ran last
    };
    struct Team {
        int region;
        size_t next_item;
        int helpers;  // members besides the thread that met the region, still taking items
        int owner;
        std::vector<int> members;
    };

    const WorkNode& Node(int id) const { return tree_.nodes[static_cast<size_t>(id)]; }

    bool TakeItem(int t, int team)
    {
        Team& run = teams_[static_cast<size_t>(team)];
        const auto& items = Node(run.region).children;
        if (run.next_item >= items.size()) return false;
        threads_[static_cast<size_t>(t)].stack.push_back(Frame{items[run.next_item++], 0, team});
        return true;
    }

    void Open(int t, int region)
    {
        const int team = static_cast<int>(teams_.size());
        const int items = static_cast<int>(Node(region).children.size());
        const int helpers = std::max(0, std::min(Node(region).threads, items) - 1);
        teams_.push_back(Team{region, 0, helpers, t, {t}});
        TakeItem(t, team);  // member 0 takes the first item, as a team's first share is its own
        for (int h = 0; h < helpers; ++h) {
            const int helper = static_cast<int>(threads_.size());
            threads_.push_back(Thread{{}, 0, false, -1, ""});
            teams_.back().members.push_back(helper);
            TakeItem(helper, team);
            ready_.push_back(helper);
        }
    }

    // An item is over: the member takes the next, or leaves the team.
    void EndItem(int t, int team)
    {
        if (TakeItem(t, team)) return;
        Team& run = teams_[static_cast<size_t>(team)];
        if (t != run.owner) {
            if (--run.helpers == 0 && threads_[static_cast<size_t>(run.owner)].waiting == team) {
                threads_[static_cast<size_t>(run.owner)].waiting = -1;
                ready_.push_back(run.owner);
            }
            return;
        }
        if (run.helpers > 0) threads_[static_cast<size_t>(t)].waiting = team;
    }

    // Runs thread t up to its next work, a wait, or its end.
    void Step(int t)
    {
        for (;;) {
            Thread& thread = threads_[static_cast<size_t>(t)];
            if (thread.stack.empty() || thread.waiting >= 0) return;
            Frame& frame = thread.stack.back();
            const WorkNode& chain = Node(frame.chain);
            if (frame.next >= chain.children.size()) {
                const int team = frame.team;
                thread.stack.pop_back();
                if (team >= 0) EndItem(t, team);
                continue;
            }
            const int child = chain.children[frame.next++];
            const WorkNode& node = Node(child);
            if (node.kind == 'R') {
                Open(t, child);
            } else if (node.kind == 'W' && node.seconds > 0) {
                thread.remaining = node.seconds;
                thread.working = true;
                thread.phase = node.phase;
                return;
            }
        }
    }

    // What the main thread is doing, or what the team it waits for still does.
    std::string MainPhase() const
    {
        int t = 0;
        for (int hops = 0; hops < 64 && threads_[static_cast<size_t>(t)].waiting >= 0; ++hops) {
            const Team& team = teams_[static_cast<size_t>(threads_[static_cast<size_t>(t)].waiting)];
            int next = t;
            for (int m : team.members)
                if (m != team.owner && !threads_[static_cast<size_t>(m)].stack.empty()) next = m;
            if (next == t) break;
            t = next;
        }
        return threads_[static_cast<size_t>(t)].phase;
    }

    const WorkTree& tree_;
    const int cores_;
    std::vector<Thread> threads_;
    std::vector<Team> teams_;
    std::vector<int> ready_;
};

}  // namespace

WorkTree ParseWorkTree(std::istream& in)
{
    WorkTree tree;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty()) continue;
        std::istringstream fields(text);
        int id = -1, parent = -1, threads = 0;
        char kind = 0;
        long long nanoseconds = -1;
        std::string phase;
        if (!(fields >> id >> kind >> parent >> threads >> nanoseconds >> phase)) Fail(line, "not six fields");
        AddNode(tree, line, id, kind, parent, threads, nanoseconds, phase);
    }
    if (tree.nodes.empty()) throw std::runtime_error("the trace is empty");
    return tree;
}

Projection ProjectWorkTree(const WorkTree& tree, int cores)
{
    return Schedule(tree, std::max(1, cores)).Run();
}

}  // namespace korvex::bench
