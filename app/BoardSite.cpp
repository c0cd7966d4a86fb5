/*
 * Caps the connections, passes a changed call list on to the open pages and tells BoardCalls
 * whether any page is open. Its lists hold weak references, and expired ones are swept out when a
 * list is next counted.
 */
#include "app/BoardSite.h"

#include <cstdio>

#include "app/BoardLivePage.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {
constexpr size_t kLongestLoggedRequest = 160;  // the method and path of a refused request, as logged
}  // namespace

// Both callbacks use pages_, which is declared after calls_, so they must not run while calls_ is
// being built.
BoardSite::BoardSite(boost::asio::io_context& io, Kernel& kernel, const std::string& folder, BoardGate gate)
    : io_(io), kernel_(kernel), gate_(std::move(gate)), calls_(io, kernel, folder, [this] { CallsChanged(); }, [this] { return AnyPageOpen(); }) {}

bool BoardSite::Admit(const std::shared_ptr<void>& connection) {
  // Without this sweep, 32 finished requests would fill the cap for good.
  std::erase_if(connections_, [](const auto& held) { return held.expired(); });
  if (connections_.size() >= kMostConnections) return false;
  connections_.push_back(connection);
  return true;
}

void BoardSite::Opened(const std::shared_ptr<BoardLivePage>& page) {
  pages_.push_back(page);
  // Follows the push, so AnyPageOpen already counts the new page.
  calls_.Refresh();
}

bool BoardSite::AnyPageOpen() {
  std::erase_if(pages_, [](const auto& page) { return page.expired(); });
  return !pages_.empty();
}

void BoardSite::CallsChanged() {
  for (const auto& held : pages_) {
    if (const auto page = held.lock()) page->ListChanged();
  }
}

void BoardSite::LogRefusal(std::string_view method, std::string_view target, const std::string& peer,
                           const std::string& why) {
  Text line = "vornsign: board refused ";
  const std::string_view path = TargetPath(target);
  // Method and path are the browser's own words, hence shown and cut to length.
  AppendShown(std::string(method) + (path.empty() ? "" : " ") + std::string(path), line, kLongestLoggedRequest);
  line += " from " + ShownWhole(peer) + ": " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vorn
