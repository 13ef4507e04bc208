// The span report's model: the engine's work tree (its KORVEX_TRACE file) replayed on
// P dedicated cores.  Every chain runs its work in order; a region's items go, in the
// order they started, each to the first of the region's threads that is free; while
// more threads work than there are cores, they share the cores equally.  Waiting for
// memory, caches and the scheduler is left out: the projection is compute-bound.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace korvex::bench {

struct WorkNode {
    char kind = 'W';  // 'I' a chain, 'R' a parallel region, 'W' processor time
    int parent = -1;
    int threads = 1;  // a region's threads
    double seconds = 0;
    std::string phase;
    std::vector<int> children;  // in the order they were recorded
};

// Node 0 is the run's main chain.
struct WorkTree {
    std::vector<WorkNode> nodes;
};

// Reads the engine's trace; throws std::runtime_error naming the line that is not one.
WorkTree ParseWorkTree(std::istream& in);

struct Projection {
    double seconds = 0;                          // the run on P cores
    double work = 0;                             // all processor time of the tree
    std::map<std::string, double> critical_path; // the main thread's time by phase: what it
                                                 // ran, or what the team it waited for ran
};

// The tree's run on `cores` dedicated cores.
Projection ProjectWorkTree(const WorkTree& tree, int cores);

}  // namespace korvex::bench
