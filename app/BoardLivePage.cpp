#include "app/BoardLivePage.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include "app/BoardMessages.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
constexpr std::chrono::seconds kUnansweredPage{60};  // a ping goes out after half of it
}  // namespace

BoardLivePage::BoardLivePage(BoardSite& site, BoardSocket socket) : site_(site), socket_(std::move(socket)) {}

void BoardLivePage::Start(beast::http::request<beast::http::empty_body> handshake) {
  socket_.read_message_max(kLongestPageCommand);
  // A browser that vanished without closing (a suspended laptop, a cut
  // forward) answers no ping and is let go; a quiet call keeps its page.
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = kUnansweredPage;
  timeouts.keep_alive_pings = true;
  socket_.set_option(timeouts);
  socket_.async_accept(handshake, [self = shared_from_this()](const beast::error_code& error) {
    if (error) return;
    self->open_ = true;
    self->site_.Opened(self);
    self->ListChanged();
    self->Read();
  });
}

void BoardLivePage::ListChanged() {
  pendingList_ = NodesMessage(site_.Calls().Listed(), picked_, notice_);
  Flush();
}

void BoardLivePage::Read() {
  socket_.async_read(incoming_, [self = shared_from_this()](const beast::error_code& error, size_t) {
    if (error) {
      self->watching_.reset();
      return;  // the page is gone: dropped with the last handler that holds it
    }
    if (self->socket_.got_text()) self->Take(beast::buffers_to_string(self->incoming_.data()));
    self->incoming_.consume(self->incoming_.size());
    self->Read();
  });
}

void BoardLivePage::Take(std::string_view message) {
  const auto command = ParsePageCommand(message);
  if (!command) return;
  if (command->kind == PageCommand::Kind::kPick) {
    Pick(command->id);
  } else if (watching_) {
    watching_->SendKeys(command->keys);
  }
}

// Only a call the list holds may be picked: the node names a socket the
// folder's scan found, never a path the page made up.
void BoardLivePage::Pick(const std::string& id) {
  if (id == picked_ && watching_) return;
  watching_.reset();
  picked_.clear();
  const auto socket = site_.Calls().SocketOf(id);
  DoorRefusal refusal;
  auto client = socket ? DoorClient::Connect(site_.OnKernel(), *socket, refusal) : std::nullopt;
  if (!client || !client->Watch()) {
    StopWatching(id + ": " + (socket ? refusal.why : std::string("no call")));
    return;
  }
  picked_ = id;
  notice_.clear();
  const std::weak_ptr<BoardLivePage> weak = weak_from_this();
  watching_ = std::make_shared<BoardDoorLink>(site_.Io(), std::move(*client), [weak](const auto& events) {
    if (const auto page = weak.lock()) page->FromDoor(events);
  });
  watching_->Start();
  ListChanged();
}

void BoardLivePage::FromDoor(const std::vector<attach::ClientEvent>& events) {
  for (const attach::ClientEvent& event : events) {
    switch (event.kind) {
      case attach::ClientEvent::Kind::kPicture:
        pendingScreen_ = ScreenMessage(watching_->Session().Screen());
        break;
      case attach::ClientEvent::Kind::kCallEnded:
        StopWatching(picked_ + ": the call ended" + (event.bytes.empty() ? "" : ": " + ShownWhole(event.bytes)));
        return;
      case attach::ClientEvent::Kind::kFailed:
        StopWatching(picked_ + ": " + event.why);
        return;
      default:
        break;  // the welcome; no shell is ever started from here
    }
  }
  Flush();
}

void BoardLivePage::StopWatching(std::string notice) {
  watching_.reset();
  picked_.clear();
  pendingScreen_.reset();
  notice_ = std::move(notice);
  ListChanged();
}

void BoardLivePage::Flush() {
  if (writing_ || !open_ || (!pendingList_ && !pendingScreen_)) return;
  const bool list = pendingList_.has_value();
  outgoing_ = list ? std::move(*pendingList_) : std::move(*pendingScreen_);
  (list ? pendingList_ : pendingScreen_).reset();
  writing_ = true;
  socket_.text(list);
  socket_.async_write(boost::asio::buffer(outgoing_), [self = shared_from_this()](const beast::error_code& error, size_t) {
    self->writing_ = false;
    if (error) return;
    self->Flush();
  });
}

}  // namespace vorn
