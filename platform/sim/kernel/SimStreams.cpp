/*
 * Moves bytes through bounded channels and answers reads, writes and polls for the ends built on
 * them. An end counts itself in on its channels when constructed and out again when shut down or
 * destroyed; those counts decide whether an empty read means "wait" or end of file, and whether a
 * write fails. Nothing here blocks: failures return as negative errno values, with -EAGAIN for a
 * call that would have to wait. Socket and PTY ends override the shared answers where theirs
 * differ.
 */
#include "platform/sim/kernel/SimStreams.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace vorn::sim {

ssize_t SimObject::Read(std::span<char>) { return -EINVAL; }

ssize_t SimObject::Write(std::span<const char>) { return -EINVAL; }

void FillStat(struct stat& info, const Identity& identity, nlink_t links) {
  info = {};
  info.st_mode = identity.mode;
  info.st_uid = identity.uid;
  info.st_gid = identity.gid;
  info.st_dev = identity.device;
  info.st_ino = identity.inode;
  info.st_rdev = identity.rdev;
  info.st_nlink = links;
  info.st_blksize = 4096;
}

void SimObject::Fill(struct stat& info) const { FillStat(info, identity, 1); }

size_t Channel::Put(std::span<const char> bytes) {
  const size_t count = std::min(bytes.size(), Room());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
  putCount_ += count;
  return count;
}

// A read stops short of the bytes that carry descriptors, and takes those
// descriptors when it starts at them, as a Unix socket keeps messages with
// descriptors apart.
size_t Channel::Take(std::span<char> into) {
  size_t count = std::min(into.size(), bytes_.size());
  // Descriptors from the previous read that nobody collected are dropped here, so TakePassed must
  // be called before the next Take.
  taken_.clear();
  if (!passed_.empty() && passed_.front().at == takenCount_) {
    taken_ = std::move(passed_.front().descriptions);
    passed_.pop_front();
  }
  // With 5 bytes put, descriptors attached (at = 5) and 3 more bytes put, a read of 10 stops at 5;
  // the next starts at count 5, collects the descriptors and takes the other 3.
  if (!passed_.empty()) count = std::min(count, static_cast<size_t>(passed_.front().at - takenCount_));
  std::copy_n(bytes_.begin(), count, into.begin());
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(count));
  takenCount_ += count;
  return count;
}

std::string Channel::TakeAll() {
  std::string all(bytes_.begin(), bytes_.end());
  Clear();
  return all;
}

void Channel::Clear() {
  // Cleared bytes count as taken, or the positions of descriptors attached later would no longer
  // line up with `takenCount_`.
  takenCount_ += bytes_.size();
  bytes_.clear();
  passed_.clear();
}

// Must come before the Put it belongs to: `putCount_` is then the position of the first byte of
// that Put.
void Channel::Attach(std::vector<DescriptionPtr> passed) { passed_.push_back({putCount_, std::move(passed)}); }

std::vector<DescriptionPtr> Channel::TakePassed() { return std::move(taken_); }

StreamEnd::StreamEnd(ChannelPtr in, ChannelPtr out) : in_(std::move(in)), out_(std::move(out)) {
  if (in_) in_->AddReader();
  if (out_) out_->AddWriter();
}

StreamEnd::~StreamEnd() { ShutDown(true, true); }

void StreamEnd::ShutDown(bool reading, bool writing) {
  // The flags are tested before they are set, so a repeated shutdown, or the destructor after one,
  // drops each count only once. A second drop could take away another holder's place or send the
  // count below 0, which no longer reads as gone.
  if (reading && !readShut_ && in_) in_->DropReader();
  if (writing && !writeShut_ && out_) out_->DropWriter();
  readShut_ = readShut_ || reading;
  writeShut_ = writeShut_ || writing;
}

ssize_t StreamEnd::Read(std::span<char> into) {
  if (!in_) return -EBADF;
  if (readShut_ || into.empty()) return 0;
  // Bytes still held are delivered even after the last writer has gone; end of file comes only
  // once the channel is empty.
  if (in_->Empty()) return in_->WritersGone() ? 0 : -EAGAIN;
  return static_cast<ssize_t>(in_->Take(into));
}

ssize_t StreamEnd::Write(std::span<const char> bytes) {
  if (!out_) return -EBADF;
  if (writeShut_ || out_->ReadersGone()) return -EPIPE;
  if (bytes.empty()) return 0;
  const size_t count = out_->Put(bytes);
  // `bytes` is not empty at this point, so a count of 0 can only mean a full channel.
  return count == 0 ? -EAGAIN : static_cast<ssize_t>(count);
}

// A pipe's read end: POLLHUP once no writer is left; its write end: POLLERR
// once no reader is.
short StreamEnd::Ready() const {
  short events = 0;
  if (in_ && !in_->Empty()) events |= POLLIN;
  if (in_ && in_->WritersGone()) events |= POLLHUP;
  if (out_ && out_->ReadersGone()) events |= POLLERR;
  if (out_ && !out_->ReadersGone() && out_->Room() > 0) events |= POLLOUT;
  return events;
}

SocketEnd::SocketEnd(ChannelPtr in, ChannelPtr out, struct ucred peerCredentials)
    : StreamEnd(std::move(in), std::move(out)), peer(peerCredentials) {
  identity.mode = S_IFSOCK | 0777;
}

// A socket whose peer has closed reads end of file and is hung up both ways.
short SocketEnd::Ready() const {
  const bool peerGone = in_->WritersGone() || readShut_;
  short events = 0;
  // End of file counts as readable, because a read then returns at once instead of waiting.
  if (!in_->Empty() || peerGone) events |= POLLIN;
  if (peerGone) events |= POLLRDHUP | POLLHUP | POLLOUT;
  if (!peerGone && out_->Room() > 0) events |= POLLOUT;
  return events;
}

ssize_t SocketEnd::Write(std::span<const char> bytes) {
  if (in_->WritersGone()) return -EPIPE;  // the peer closed its whole socket
  return StreamEnd::Write(bytes);
}

NullDevice::NullDevice() {
  identity.mode = S_IFCHR | 0666;
  identity.rdev = makedev(1, 3);
}

short NullDevice::Ready() const { return POLLIN | POLLOUT; }

PtyMaster::PtyMaster(ChannelPtr in, ChannelPtr out, std::shared_ptr<TerminalState> state)
    : StreamEnd(std::move(in), std::move(out)), terminal(std::move(state)) {
  identity.mode = S_IFCHR | 0666;
}

// The master's last close hangs the terminal up.
PtyMaster::~PtyMaster() {
  // Done here and not left to the base destructor, so that the slave already sees itself hung up
  // when the `hungUp` callback runs. The base destructor's own call then changes nothing.
  ShutDown(true, true);
  if (terminal->hungUp) terminal->hungUp(*terminal);
}

ssize_t PtyMaster::Read(std::span<char> into) {
  // What the slave wrote before its last close is read first; the error follows once that is
  // drained.
  if (in_->Empty() && in_->WritersGone()) return -EIO;
  return StreamEnd::Read(into);
}

short PtyMaster::Ready() const {
  short events = 0;
  if (!in_->Empty()) events |= POLLIN;
  if (in_->WritersGone()) events |= POLLIN | POLLHUP;
  if (out_->Room() > 0) events |= POLLOUT;
  return events;
}

PtySlave::PtySlave(ChannelPtr in, ChannelPtr out, std::shared_ptr<TerminalState> state)
    : StreamEnd(std::move(in), std::move(out)), terminal(std::move(state)) {
  identity.mode = S_IFCHR | 0620;
}

ssize_t PtySlave::Read(std::span<char> into) {
  if (HungUp() && in_->Empty()) return 0;
  return StreamEnd::Read(into);
}

ssize_t PtySlave::Write(std::span<const char> bytes) {
  // Tested first because StreamEnd::Write could answer -EPIPE here, where a hung-up terminal gives
  // -EIO.
  if (HungUp()) return -EIO;
  return StreamEnd::Write(bytes);
}

short PtySlave::Ready() const {
  // Every kind of readiness is reported, so a poll on a hung-up terminal does not wait.
  if (HungUp()) return POLLIN | POLLOUT | POLLERR | POLLHUP;
  short events = 0;
  if (!in_->Empty()) events |= POLLIN;
  if (out_->Room() > 0) events |= POLLOUT;
  return events;
}

}  // namespace vorn::sim
