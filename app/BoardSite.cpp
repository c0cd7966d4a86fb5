#include "app/BoardSite.h"

#include <cstdio>

#include "app/BoardLivePage.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {
constexpr size_t kLongestLoggedRequest = 160;  // the method and path of a refused request, as logged
}  // namespace

BoardSite::BoardSite(boost::asio::io_context& io, const std::string& folder, BoardGate gate)
    : io_(io), gate_(std::move(gate)), calls_(io, folder, [this] { CallsChanged(); }) {}

void BoardSite::Opened(BoardLivePage* page) {
  pages_.insert(page);
  calls_.Refresh(true);
}

void BoardSite::Closed(BoardLivePage* page) {
  pages_.erase(page);
  if (pages_.empty()) calls_.Refresh(false);
}

bool BoardSite::Admit() {
  if (connections_ >= kMostConnections) return false;
  ++connections_;
  return true;
}

void BoardSite::CallsChanged() {
  for (BoardLivePage* page : pages_) page->ListChanged();
}

void BoardSite::LogRefusal(std::string_view method, std::string_view target, const std::string& peer,
                           const std::string& why) {
  Text line = "vornsign: board refused ";
  const std::string_view path = TargetPath(target);
  AppendShown(std::string(method) + (path.empty() ? "" : " ") + std::string(path), line, kLongestLoggedRequest);
  line += " from " + ShownWhole(peer) + ": " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vorn
