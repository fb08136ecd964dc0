// Process-tree walking and memory sums from /proc.
#include "process_tree.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace bench {
namespace {

// The parent pid is the field after the command name, which may itself hold spaces and ")".
pid_t parent_of(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return -1;
    return static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
}

// The "Name:   123 kB" lines of a /proc status file, as kB by name.
std::map<std::string, long> fields_kib(const std::string& path) {
    std::map<std::string, long> fields;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (auto colon = line.find(':'); colon != std::string::npos)
            fields[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
    return fields;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            std::string name = entry->d_name;
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            children.emplace(parent_of(name), static_cast<pid_t>(std::atol(name.c_str())));
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

TreeMemory tree_memory(pid_t root) {
    TreeMemory sum;
    for (pid_t pid : process_tree(root)) {
        std::string dir = "/proc/" + std::to_string(pid);
        auto memory = fields_kib(dir + "/smaps_rollup");
        if (memory["Rss"] == 0) continue;  // ended, or a zombie
        sum.rss_kib += memory["Rss"];
        sum.pss_kib += memory["Pss"];
        sum.uss_kib += memory["Private_Clean"] + memory["Private_Dirty"];
        ++sum.processes;
    }
    return sum;
}

void end_tree(pid_t root) {
    auto tree = process_tree(root);
    kill(-root, SIGTERM);
    for (pid_t pid : tree) kill(pid, SIGTERM);
    bool reaped = false;
    for (int i = 0; i < 200 && !reaped; ++i) {
        reaped = waitpid(root, nullptr, WNOHANG) == root;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sandboxed helpers may sit in their own groups: kill what is left of the tree by pid.
    for (pid_t pid : tree)
        if (pid != root) kill(pid, SIGKILL);
    if (!reaped) {
        kill(root, SIGKILL);
        waitpid(root, nullptr, 0);
    }
}

}  // namespace bench
