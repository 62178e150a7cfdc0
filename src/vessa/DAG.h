#pragma once

// The edge set of a graph, kept acyclic, with a cached topological order. An
// edge that would close a cycle or join a node to itself is refused.

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vessa::detail {

template <class Id>
class DAG {
 public:
  bool addNode(const Id& id) {
    if (successors.count(id) != 0) return false;
    sortValid = false;
    successors.emplace(id, std::unordered_set<Id>{});
    return true;
  }

  bool removeNode(const Id& id) {
    auto found = successors.find(id);
    if (found == successors.end()) return false;
    sortValid = false;
    successors.erase(found);
    for (auto& [node, next] : successors) next.erase(id);
    return true;
  }

  bool addEdge(const Id& from, const Id& to) {
    if (from == to) return false;
    auto source = successors.find(from);
    if (source == successors.end() || successors.count(to) == 0) return false;
    sortValid = false;
    const bool inserted = source->second.insert(to).second;
    computeTopologicalSort();
    if (order.empty()) {
      // Only an edge that was new can have closed the cycle.
      if (inserted) source->second.erase(to);
      computeTopologicalSort();
      return false;
    }
    return true;
  }

  bool removeEdge(const Id& from, const Id& to) {
    auto source = successors.find(from);
    if (source == successors.end()) return false;
    sortValid = false;
    return source->second.erase(to) != 0;
  }

  bool hasEdge(const Id& from, const Id& to) const {
    auto source = successors.find(from);
    return source != successors.end() && source->second.count(to) != 0;
  }

  bool hasNode(const Id& id) const { return successors.count(id) != 0; }

  void computeTopologicalSort() const {
    std::unordered_set<Id> visited;
    std::vector<Id> finished;
    finished.reserve(successors.size());
    for (const auto& [root, next] : successors) {
      if (visited.count(root) != 0) continue;
      std::unordered_set<Id> inProgress;
      if (!dfsVisit(root, visited, inProgress, finished)) {
        sortValid = false;
        order.clear();
        return;
      }
    }
    // Every node finishes after all its successors: reversed, the finishing
    // order puts each node before the nodes its edges lead to.
    order.assign(finished.rbegin(), finished.rend());
    sortValid = true;
  }

  // One depth-first visit; false when it met an edge back into its own path.
  bool dfsVisit(const Id& id, std::unordered_set<Id>& visited, std::unordered_set<Id>& inProgress,
                std::vector<Id>& finished) const {
    inProgress.insert(id);
    bool acyclic = true;
    for (const auto& next : successors.at(id)) {
      if (inProgress.count(next) != 0) return false;
      if (visited.count(next) != 0) continue;
      if (!dfsVisit(next, visited, inProgress, finished)) acyclic = false;
    }
    inProgress.erase(id);
    visited.insert(id);
    finished.push_back(id);
    return acyclic;
  }

  mutable bool sortValid = false;
  mutable std::vector<Id> order;
  std::unordered_map<Id, std::unordered_set<Id>> successors;
};

}  // namespace vessa::detail
