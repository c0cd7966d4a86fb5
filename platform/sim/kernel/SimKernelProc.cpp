// The simulated kernel's /proc, made as it is read: /proc/self/fd/N (the
// open file itself, as Linux's magic links are, and a path on from it when
// it is a folder), /proc/<pid>/stat with the fields the program reads
// (its parent, group, session and controlling terminal), and /proc's list
// of processes.
#include <errno.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

#include <charconv>

#include "platform/sim/kernel/SimKernel.h"

namespace vorn {
namespace {

constexpr std::string_view kProc = "/proc";

// The number that starts `text`, and the rest after it.
std::optional<std::pair<int, std::string_view>> LeadingNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return std::pair{number, text.substr(static_cast<size_t>(end - text.data()))};
}

// The kernel's encoding of a terminal's device in field 7 of stat.
unsigned EncodedDevice(dev_t device) {
  const unsigned minorPart = minor(device);
  return (minorPart & 0xff) | (major(device) << 8) | ((minorPart & ~0xffu) << 12);
}

}  // namespace

std::optional<SimKernel::ProcPath> SimKernel::ReadProcPath(std::string_view path) {
  if (path.substr(0, kProc.size()) != kProc) return std::nullopt;
  std::string_view rest = path.substr(kProc.size());
  if (rest.empty() || rest == "/") return ProcPath{ProcPath::kList, 0, 0, {}};
  if (rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  pid_t pid = 0;
  if (rest.substr(0, 4) == "self") {
    pid = Current().pid;
    rest.remove_prefix(4);
  } else if (const auto number = LeadingNumber(rest)) {
    pid = number->first;
    rest = number->second;
  } else {
    return ProcPath{ProcPath::kMissing, 0, 0, {}};
  }
  if (rest == "/stat") return ProcPath{ProcPath::kStat, pid, 0, {}};
  if (rest.substr(0, 4) == "/fd/" && pid == Current().pid) {
    if (const auto number = LeadingNumber(rest.substr(4))) {
      return ProcPath{ProcPath::kDescriptor, pid, number->first, std::string(number->second)};
    }
  }
  return ProcPath{ProcPath::kMissing, pid, 0, {}};
}

sim::NodePtr SimKernel::ProcNode(const ProcPath& proc) {
  auto node = std::make_shared<sim::Node>();
  node->links = 1;
  node->identity.device = 0x16;  // proc's own
  node->identity.inode = files_.NextInode();
  if (proc.kind == ProcPath::kList) {
    node->identity.mode = S_IFDIR | 0555;
    for (const auto& [pid, process] : processes_) {
      if (!process.reaped) node->names[std::to_string(pid)] = std::make_shared<sim::Node>();
    }
    return node;
  }
  const Process* process = Find(proc.pid);
  if (proc.kind != ProcPath::kStat || process == nullptr || process->reaped) return nullptr;
  const dev_t device = process->controlling ? process->controlling->device : 0;
  node->identity.mode = S_IFREG | 0444;
  node->bytes = std::to_string(proc.pid) + " (sim) " + (process->status ? "Z" : "S") + " " +
                std::to_string(process->parent) + " " + std::to_string(process->group) + " " +
                std::to_string(process->session) + " " + std::to_string(EncodedDevice(device)) + " 0 0\n";
  return node;
}

// An open of a /proc path: the open file itself again (a new open file
// description, offset 0, its own access mode) or a snapshot of stat or of
// the list. nullopt when the path is not /proc's.
std::optional<int> SimKernel::OpenProc(const char* path, int flags) {
  const std::optional<ProcPath> proc = ReadProcPath(path);
  if (!proc) return std::nullopt;
  if (proc->kind == ProcPath::kDescriptor && !proc->rest.empty()) return std::nullopt;  // a path on from it
  sim::ObjectPtr object;
  if (proc->kind == ProcPath::kDescriptor) {
    const sim::Description* description = Described(proc->fd);
    if (description == nullptr) return Fail(ENOENT);
    auto* open = dynamic_cast<sim::OpenNode*>(description->object.get());
    object = open != nullptr ? std::make_shared<sim::OpenNode>(files_, open->Target(), flags) : description->object;
  } else if (const sim::NodePtr node = ProcNode(*proc)) {
    if ((flags & O_ACCMODE) != O_RDONLY) return Fail(EACCES);
    object = std::make_shared<sim::OpenNode>(files_, node, flags);
  } else {
    return Fail(ENOENT);
  }
  const int kept = (flags & O_PATH) != 0 ? O_PATH : flags & (O_ACCMODE | O_NONBLOCK | O_APPEND);
  return Install(std::make_shared<sim::Description>(sim::Description{object, kept}), (flags & O_CLOEXEC) != 0);
}

// A walk that starts at /proc/self/fd/N: from that folder, or to that node.
std::optional<std::variant<sim::Place, int>> SimKernel::WalkProc(const char* path, bool followLast) {
  const std::optional<ProcPath> proc = path != nullptr ? ReadProcPath(path) : std::nullopt;
  if (!proc) return std::nullopt;
  if (proc->kind != ProcPath::kDescriptor) {
    const sim::NodePtr node = ProcNode(*proc);
    if (!node) return -ENOENT;
    return sim::Place{node, ".", node};
  }
  const sim::Description* description = Described(proc->fd);
  auto* open = description == nullptr ? nullptr : dynamic_cast<sim::OpenNode*>(description->object.get());
  if (open == nullptr) return -ENOENT;
  if (proc->rest.empty() || proc->rest == "/") return sim::Place{open->Target(), ".", open->Target()};
  if (!open->Target()->IsFolder()) return -ENOTDIR;
  return files_.Walk(open->Target(), std::string_view(proc->rest).substr(1), followLast);
}

}  // namespace vorn
