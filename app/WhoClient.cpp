#include "app/WhoClient.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <pwd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/DoorClient.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

constexpr std::array<const char*, 7> kPlaceNames = {"title", "menu", "form", "list", "info", "chat", "shell"};
constexpr std::array<const char*, 8> kHeadings = {"NODE", "CALLER", "WHERE", "TERMINAL", "LEFT", "ON", "IDLE", "WATCHERS"};
constexpr size_t kFirstNumberColumn = 4;  // LEFT, ON, IDLE and WATCHERS are right-aligned

// The sockets among the entries `names` of `folder`.
std::vector<std::string> SocketsIn(Kernel& kernel, const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> sockets;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat found {};
    if (kernel.Lstat(path.c_str(), &found) == 0 && S_ISSOCK(found.st_mode)) sockets.push_back(path);
  }
  return sockets;
}

// The entries of `folder`; none, with errno, when it cannot be read.
std::optional<std::vector<std::string>> NamesIn(Kernel& kernel, const std::string& folder) {
  const int fd = kernel.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::string> names;
  const bool listed = kernel.FolderNames(fd, names) == 0;
  const int error = errno;
  kernel.Close(fd);
  errno = error;
  if (!listed) return std::nullopt;
  return names;
}

size_t Width(const std::string& utf8) {
  // Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so the two bytes C3 A9
  // count as one.
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

long NodeNumber(const Text& node) { return std::strtol(node.c_str(), nullptr, 10); }

// The listing of the door at `path`; none, and why in `refusal`, when it
// gave none within the time: a door that is stopped or this busy is left
// out rather than holding up the list.
std::optional<attach::CallListing> ListingAt(Kernel& kernel, const std::string& path, DoorRefusal& refusal) {
  std::optional<DoorClient> door = DoorClient::Connect(kernel, path, refusal);
  if (!door) return {};
  std::vector<attach::ClientEvent> events;
  if (door->AskWho()) {
    while (!door->Over()) door->Await(events);
  }
  for (attach::ClientEvent& event : events) {
    if (event.kind == attach::ClientEvent::Kind::kListing) return std::move(event.listing);
  }
  refusal.why = kNoAnswer;
  return {};
}

// A line on standard error; the names in it are other users' doing, shown harmlessly.
void Tell(const std::string& line) {
  const Text shown = "vornsign: " + ShownWhole(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// Rows in columns that line up, those from `firstNumberColumn` on right-aligned.
std::string Aligned(const std::vector<std::vector<std::string>>& rows, size_t firstNumberColumn) {
  std::vector<size_t> widths(rows[0].size());
  for (const auto& row : rows) {
    for (size_t column = 0; column < row.size(); ++column) widths[column] = std::max(widths[column], Width(row[column]));
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (size_t column = 0; column < row.size(); ++column) {
      const std::string pad(widths[column] - Width(row[column]), ' ');
      if (column > 0) line += "  ";
      line += column >= firstNumberColumn ? pad + row[column] : row[column] + pad;
    }
    table += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return table;
}

// A word for the sysop's shell: shown harmlessly and, unless it is plain,
// in single quotes, so a name another user chose never becomes a command.
std::string ShellWord(const std::string& text) {
  const Text shown = ShownWhole(text);
  const bool plain = !shown.empty() && std::all_of(shown.begin(), shown.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/._-", c) != nullptr;
  });
  if (plain) return shown;
  std::string quoted = "'";
  for (const char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string UserName(uid_t user) {
  const passwd* entry = ::getpwuid(user);
  return entry != nullptr ? entry->pw_name : std::to_string(user);
}

// N of a socket named node<N>, N digits only; empty for any other name.
std::string NodeOfSocket(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string digits = name.starts_with("node") ? name.substr(4) : "";
  const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? digits : "";
}

}  // namespace

std::string WhoTable(std::vector<attach::CallListing> calls) {
  if (calls.empty()) return "no calls\n";
  std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) {
    return NodeNumber(a.node) != NodeNumber(b.node) ? NodeNumber(a.node) < NodeNumber(b.node) : a.node < b.node;
  });
  std::vector<std::vector<std::string>> rows{{kHeadings.begin(), kHeadings.end()}};
  for (const attach::CallListing& call : calls) {
    rows.push_back({ShownForSysop(call.node.empty() ? "-" : call.node), ShownForSysop(call.caller),
                    kPlaceNames[static_cast<size_t>(call.place)], call.terminal.empty() ? "-" : ShownForSysop(call.terminal),
                    std::to_string(call.minutesLeft),
                    std::to_string(call.minutesOn), std::to_string(call.minutesIdle), std::to_string(call.watchers)});
  }
  return Aligned(rows, kFirstNumberColumn);
}

std::string OtherUsersTable(const std::vector<OtherUsersCall>& calls) {
  std::vector<std::vector<std::string>> rows{{"NODE", "USER", "ASK AS THAT USER"}};
  for (const OtherUsersCall& call : calls) {
    const std::string user = UserName(call.owner);
    const std::string node = NodeOfSocket(call.socket);
    const std::string asked = node.empty() ? ShellWord(call.socket) : ShellWord(call.folder) + " " + node;
    rows.push_back({node.empty() ? "-" : node, ShownForSysop(user),
                    "runuser -P -u " + ShellWord(user) + " -- vornsign --attach " + asked});
  }
  return Aligned(rows, rows[0].size());
}

int RunWho(Kernel& kernel, const std::string& folder) {
  const std::optional<std::vector<std::string>> names = NamesIn(kernel, folder);
  if (!names && errno != ENOENT) {  // no folder yet: no door has listened there
    const int error = errno;
    Tell("cannot read " + folder + ": " + std::strerror(error));
    return 1;
  }
  std::vector<attach::CallListing> calls;
  std::vector<OtherUsersCall> others;
  for (const std::string& path : names ? SocketsIn(kernel, folder, *names) : std::vector<std::string>()) {
    DoorRefusal refusal;
    if (auto listing = ListingAt(kernel, path, refusal)) {
      calls.push_back(std::move(*listing));
    } else if (const auto owner = kernel.GetEuid() == 0 ? OtherUsersSocket(kernel, path) : std::nullopt) {
      others.push_back({folder, path, *owner});
    } else if (!refusal.stale) {
      Tell("skipped " + path + ": " + refusal.why);
    }
  }
  std::string table = calls.empty() && !others.empty() ? "" : WhoTable(std::move(calls));
  if (!others.empty()) table += (table.empty() ? "" : "\n") + OtherUsersTable(others);
  std::fwrite(table.data(), 1, table.size(), stdout);
  return 0;
}

}  // namespace vorn
