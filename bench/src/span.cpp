#include "span.h"

#include <algorithm>
#include <functional>
#include <queue>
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

struct Span {
    double seconds = 0;
    std::map<std::string, double> path;
};

void Add(std::map<std::string, double>& to, const std::map<std::string, double>& from)
{
    for (const auto& [phase, seconds] : from) to[phase] += seconds;
}

// A region's items on its threads (at most `cores`): each in turn to the first free one.
Span RunRegion(const WorkNode& region, const std::vector<Span>& spans, int cores)
{
    const size_t threads = static_cast<size_t>(std::max(1, std::min(region.threads, cores)));
    Span result;
    if (region.children.size() <= threads) {
        for (int child : region.children)
            if (spans[static_cast<size_t>(child)].seconds >= result.seconds) result = spans[static_cast<size_t>(child)];
        return result;
    }
    std::priority_queue<double, std::vector<double>, std::greater<>> free_at;
    for (size_t t = 0; t < threads; ++t) free_at.push(0.0);
    for (int child : region.children) {
        const double start = free_at.top();
        free_at.pop();
        const double end = start + spans[static_cast<size_t>(child)].seconds;
        free_at.push(end);
        result.seconds = std::max(result.seconds, end);
    }
    result.path[region.phase] = result.seconds;
    return result;
}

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
    // A parent is always recorded before its children, so one pass from the
    // last node to the first finds every child done.
    std::vector<Span> spans(tree.nodes.size());
    Projection projection;
    for (size_t id = tree.nodes.size(); id-- > 0;) {
        const WorkNode& node = tree.nodes[id];
        Span& span = spans[id];
        if (node.kind == 'W') {
            span.seconds = node.seconds;
            span.path[node.phase] = node.seconds;
            projection.work += node.seconds;
        } else if (node.kind == 'R') {
            span = RunRegion(node, spans, cores);
        } else {
            for (int child : node.children) {
                span.seconds += spans[static_cast<size_t>(child)].seconds;
                Add(span.path, spans[static_cast<size_t>(child)].path);
            }
        }
    }
    projection.seconds = spans[0].seconds;
    projection.critical_path = spans[0].path;
    return projection;
}

}  // namespace korvex::bench
