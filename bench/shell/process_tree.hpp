// A program and every process it started (WebKit's web and network processes, their sandbox
// helpers), found by parent links in /proc.
#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

struct TreeMemory {
    long pss_kib = 0;  // proportional: shared library pages are split between their users
    long rss_kib = 0;  // resident: counts each shared page once per process
    long uss_kib = 0;  // private to one process: what ending the tree would give back for sure
    int processes = 0;

    // Each figure's own peak; they may come from different samples.
    void keep_max(const TreeMemory& other) {
        if (other.pss_kib > pss_kib) pss_kib = other.pss_kib;
        if (other.rss_kib > rss_kib) rss_kib = other.rss_kib;
        if (other.uss_kib > uss_kib) uss_kib = other.uss_kib;
        if (other.processes > processes) processes = other.processes;
    }
};

// The root and all its descendants that are alive now.
std::vector<pid_t> process_tree(pid_t root);

// Summed over the tree at this moment; processes that end while being read are skipped.
TreeMemory tree_memory(pid_t root);

// Asks the whole tree to end, waits a moment, then kills what is left and reaps the root.
void end_tree(pid_t root);

}  // namespace bench
