// What a door costs in memory, read from /proc while it runs: its own
// high-water mark of resident memory (VmHWM, the door's and nobody else's),
// its proportional share of resident memory (PSS), and the kernel's memory
// for the whole machine (page tables, kernel stacks, slab), whose growth
// over a run of many doors is their share.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace vorn::e2e {

// The number after `key` in a /proc file of "key: number kB" lines; 0 when absent.
inline long ProcKilobytes(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return 0;
}

inline long PeakResidentKilobytes(pid_t pid) { return ProcKilobytes("/proc/" + std::to_string(pid) + "/status", "VmHWM:"); }
inline long ProportionalKilobytes(pid_t pid) {
  return ProcKilobytes("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
}

struct KernelMemory {
  long pageTables = 0;
  long stacks = 0;
  long slab = 0;
};

inline KernelMemory KernelMemoryNow() {
  return {ProcKilobytes("/proc/meminfo", "PageTables:"), ProcKilobytes("/proc/meminfo", "KernelStack:"),
          ProcKilobytes("/proc/meminfo", "Slab:")};
}

}  // namespace vorn::e2e
