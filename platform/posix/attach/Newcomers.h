// The connections to the console socket that have not said hello yet, in
// the order they came. A connection holds a watcher's place only once it
// has said hello, which it must do within kHelloMicros: a silent one is let
// go then, and the oldest makes way for a newcomer when kMost wait, so
// silent connections never lock the sysop out.
#pragma once

#include <poll.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/posix/attach/WatcherLink.h"

namespace vorn {

struct Newcomer {
  int id;  // the source number its keys will carry
  int64_t acceptedAt;  // monotonic microseconds
  std::unique_ptr<WatcherLink> link;
};

class Newcomers {
 public:
  static constexpr size_t kMost = 8;
  static constexpr int64_t kHelloMicros = 2'000'000;

  // A connection that came `now`; the oldest waiting makes way if kMost wait.
  void Add(Kernel& kernel, int id, int fd, int64_t now);
  // When the first hello is due, if one waits.
  std::optional<int64_t> Deadline() const;
  // Their connections for one wait, for what they send with `input`.
  void AddWaits(std::vector<pollfd>& waits, bool input) const;
  // The newcomer on `fd`, if one is.
  Newcomer* On(int fd);
  // Its connection, taken out of the newcomers: it said hello.
  std::unique_ptr<WatcherLink> Take(const Newcomer& newcomer);
  // Lets go of the done (gone, or leaving with their last sent) and of
  // those whose hello is overdue `now`.
  void LetGoOfTheSilent(int64_t now);

 private:
  std::list<Newcomer> waiting_;
};

}  // namespace vorn
