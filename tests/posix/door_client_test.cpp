// The one client of a door's console socket (DoorClient over ClientSession):
// the door's first answer, its frames in any pieces, frames out of turn,
// the faults of a door (silent, closing mid-frame, run as another user), the
// client's keys as the door reads them, and several clients in one loop.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/DoorClient.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/attach/ClientSession.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/EveryCut.h"

namespace vorn::attach {
namespace {

using Kind = ClientEvent::Kind;

// The payload is the magic followed by one version byte. Tests pass another version to get a
// welcome that is well formed but does not match.
Text Welcome(uint8_t version = kProtocolVersion) {
  Text payload(kMagic);
  payload += static_cast<char>(version);
  Text frame;
  AppendFrame(Type::kWelcome, payload, frame);
  return frame;
}

// The four numbers all differ, so a listing that comes back with two of them swapped does not
// compare equal.
CallListing Nodes5Call() {
  CallListing call;
  call.node = "5";
  call.caller = "Cleo Park";
  call.place = CallPlace::kForm;
  call.minutesLeft = 12;
  call.minutesOn = 17;
  call.watchers = 1;
  call.minutesIdle = 9;
  call.terminal = "bbs cp437 80x25";
  return call;
}

Text Listing(const CallListing& call) {
  Text frame;
  AppendListing(call, frame);
  return frame;
}

Text Frame(Type type, TextView payload = "") {
  Text frame;
  AppendFrame(type, payload, frame);
  return frame;
}

// The row counts from 1 for the text and from 0 for the cursor: row 12 puts the cursor in row 11.
// All rows are blanked first, so two models made with the same arguments have equal video bytes
// and can be compared whole.
ScreenModel Showing(const char* text, int row) {
  ScreenModel model;
  BlankRows(model.video, 1, kScreenRows, 7);
  WriteVideo(model.video, text, row, 1, 0x1E);
  model.cursorRow = row - 1;
  model.cursorColumn = 10;
  return model;
}

// Without whole, the frame builds on the picture in from, so the receiver must already hold that
// picture. A first picture is therefore sent whole, with an empty model as from.
Text Update(const ScreenModel& from, const ScreenModel& to, bool whole) {
  Text frame;
  AppendScreenUpdate(from, to, whole, frame);
  return frame;
}

std::vector<Kind> KindsOf(const std::vector<ClientEvent>& events) {
  std::vector<Kind> kinds;
  for (const ClientEvent& event : events) kinds.push_back(event.kind);
  return kinds;
}

// Only the last event is looked at, since a failure ends the session. An empty result means that
// the events did not end in a failure.
std::string WhyOf(const std::vector<ClientEvent>& events) {
  return !events.empty() && events.back().kind == Kind::kFailed ? events.back().why : "";
}

// The close is told to the session by a call of its own, after the bytes, because the end of a
// connection is not part of the stream.
std::vector<ClientEvent> Taking(Asking asking, TextView bytes, bool closed = false) {
  ClientSession session(asking);
  std::vector<ClientEvent> events;
  session.Take(bytes, events);
  if (closed) session.TakeClose(events);
  return events;
}

TEST(ClientSession, TheDoorsFirstAnswer) {
  struct Case {
    const char* name;
    Asking asking;
    Text bytes;
    bool closed;
    std::vector<Kind> kinds;
    std::string why;
  };
  Text wrongMagic = Welcome();
  // The first byte after the header is the first of the magic. The frame itself stays readable, so
  // the session has to refuse it for its content.
  wrongMagic[kHeaderBytes] = 'X';
  // The reason depends on how far the answer got. Bytes that form no frame are kUnreadable, a good
  // frame that is the wrong answer is kNotADoor, and a close is kClosedBeforeWelcome or kClosed
  // depending on whether the welcome had come.
  const Case cases[] = {
      {"a welcome", Asking::kWatch, Welcome(), false, {Kind::kWelcomed}, ""},
      {"a welcome, then the close", Asking::kWatch, Welcome(), true, {Kind::kWelcomed, Kind::kFailed}, kClosed},
      {"a welcome in another version", Asking::kWatch, Welcome(2), false, {Kind::kFailed},
       "the door speaks protocol version 2, this console 3"},
      {"a welcome without the magic", Asking::kWatch, wrongMagic, false, {Kind::kFailed}, kNotADoor},
      {"a hello back", Asking::kWatch, [] { Text t; AppendHello(Type::kHello, t); return t; }(), false,
       {Kind::kFailed}, kNotADoor},
      {"a picture before the welcome", Asking::kWatch, Update({}, Showing("X", 1), true), false, {Kind::kFailed},
       kNotADoor},
      {"a listing to a hello", Asking::kWatch, Listing(Nodes5Call()), false, {Kind::kFailed}, kNotADoor},
      {"bytes of no frame", Asking::kWatch, "HTTP/1.1 400", false, {Kind::kFailed}, kUnreadable},
      {"the close before a word", Asking::kWatch, "", true, {Kind::kFailed}, kClosedBeforeWelcome},
      {"half a welcome, then the close", Asking::kWatch, Welcome().substr(0, 5), true, {Kind::kFailed},
       kClosedBeforeWelcome},
      {"a listing", Asking::kWho, Listing(Nodes5Call()), false, {Kind::kListing}, ""},
      {"a welcome to a who request", Asking::kWho, Welcome(), false, {Kind::kFailed}, kNotADoor},
      {"a listing that breaks its rules", Asking::kWho, Frame(Type::kListing, "\x09"), false, {Kind::kFailed},
       kNotADoor},
  };
  for (const Case& c : cases) {
    const std::vector<ClientEvent> events = Taking(c.asking, c.bytes, c.closed);
    EXPECT_EQ(KindsOf(events), c.kinds) << c.name;
    EXPECT_EQ(WhyOf(events), c.why) << c.name;
  }
  // The welcome arrives in the same bytes as the listing, so the session must stop by itself after
  // the listing and leave the rest unread.
  const std::vector<ClientEvent> listed = Taking(Asking::kWho, Listing(Nodes5Call()) + Welcome());
  ASSERT_EQ(listed.size(), 1u) << "nothing after the listing counts";
  EXPECT_EQ(listed[0].listing, Nodes5Call());
}

// A whole call's worth of frames, as the door sends them.
Text CallStream() {
  // The second picture is sent as a change to the first. The one after the shell is whole again
  // and returns to the first text, so the final screen shows whether that last update was applied.
  const ScreenModel first = Showing("Welcome", 1), form = Showing("Name:", 12);
  return Welcome() + Update({}, first, true) + Update(first, form, false) + Frame(Type::kShellStart) +
         Frame(Type::kShellOutput, "$ ls\r\n") + Frame(Type::kShellEnd) + Update(form, first, true) +
         Frame(Type::kCallEnded, " Returning to BBS...");
}

TEST(ClientSession, FramesCutAnywhereMakeTheSameEvents) {
  const Text stream = CallStream();
  ClientSession whole(Asking::kWatch);
  std::vector<ClientEvent> expected;
  // The uncut run is the yardstick for the cut ones, so its kinds, two of its payloads and its
  // final screen are checked against fixed values first.
  whole.Take(stream, expected);
  ASSERT_EQ(KindsOf(expected), (std::vector<Kind>{Kind::kWelcomed, Kind::kPicture, Kind::kPicture, Kind::kShellStart,
                                                  Kind::kShellOutput, Kind::kShellEnd, Kind::kPicture,
                                                  Kind::kCallEnded}));
  EXPECT_EQ(expected[4].bytes, "$ ls\r\n");
  EXPECT_EQ(expected[7].bytes, " Returning to BBS...");
  EXPECT_EQ(whole.Screen().video.bytes, Showing("Welcome", 1).video.bytes);
  EXPECT_TRUE(whole.CallEnded());

  // A frame's beginning has to survive from one Take to the next. An ASSERT inside this lambda
  // leaves only the lambda, so the remaining cuts still run.
  testing::ForEachCut(stream, [&](std::string_view first, std::string_view second) {
    ClientSession cut(Asking::kWatch);
    std::vector<ClientEvent> events;
    cut.Take(first, events);
    cut.Take(second, events);
    ASSERT_EQ(events, expected) << "cut at " << first.size();
    ASSERT_EQ(cut.Screen().video.bytes, whole.Screen().video.bytes) << "cut at " << first.size();
  });
  ClientSession byBytes(Asking::kWatch);
  std::vector<ClientEvent> events;
  // One byte at a time spreads a frame over many calls, which a single cut cannot do. The view
  // points at the loop's variable, so the session has to copy what it keeps.
  for (const char byte : stream) byBytes.Take(TextView(&byte, 1), events);
  EXPECT_EQ(events, expected);
}

TEST(ClientSession, FramesOutOfTurn) {
  struct Case {
    const char* name;
    Text afterWelcome;
    std::vector<Kind> kinds;
    std::string why;
  };
  // A readable frame that comes out of turn is dropped without an event and the session goes on. A
  // damaged screen or a frame too long ends it, but a good frame just before still gives its
  // event, as the shell start does here.
  const Case cases[] = {
      {"shell output with no shell started here", Frame(Type::kShellOutput, "rm -rf ~\r"), {}, ""},
      {"a shell's end with none started", Frame(Type::kShellEnd), {}, ""},
      {"frames after the call's end", Frame(Type::kCallEnded) + Update({}, Showing("late", 3), true),
       {Kind::kCallEnded}, ""},
      {"a damaged screen, and frames after it",
       Frame(Type::kScreen, Text(2, '\x63')) + Frame(Type::kShellStart), {Kind::kFailed}, kDamagedScreen},
      {"a frame too long, after a good one", Frame(Type::kShellStart) + "\x14\xFF\xFF",
       {Kind::kShellStart, Kind::kFailed}, kUnreadable},
      {"a client's frame from the door", Frame(Type::kLeaving), {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<ClientEvent> events = Taking(Asking::kWatch, Welcome() + c.afterWelcome);
    // Checked before the erase, because erasing the first element of an empty vector is undefined.
    ASSERT_FALSE(events.empty()) << c.name;
    events.erase(events.begin());  // the welcome
    EXPECT_EQ(KindsOf(events), c.kinds) << c.name;
    EXPECT_EQ(WhyOf(events), c.why) << c.name;
  }
}

// The door's end of a socket pair with a client on the other.
struct Pair {
  // The value -1 stands for no open descriptor, and the destructor then closes nothing.
  int door = -1;
  std::optional<DoorClient> client;
  Pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    door = ends[0];
    client.emplace(RealKernel(), ends[1]);
  }
  ~Pair() {
    if (door >= 0) ::close(door);
  }
  // A short write would leave the client waiting for the rest of a frame, so the whole count is
  // required. The ASSERT ends only this method, not the test that called it.
  void Write(TextView bytes) const { ASSERT_EQ(::write(door, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void CloseDoor() {
    ::close(door);
    // Forgetting the number keeps the destructor from closing it again, when it may already belong
    // to another descriptor.
    door = -1;
  }
  // The frames the door has been sent, read until `count` have come.
  std::vector<attach::Frame> DoorReads(size_t count) const {
    // The decoder lives across the reads, since one read may end inside a frame and another may
    // bring several. So more than count frames can come back.
    FrameDecoder decoder;
    std::vector<attach::Frame> frames;
    while (frames.size() < count) {
      pollfd wait{door, POLLIN, 0};
      char bytes[512];
      // After five seconds without a byte the frames so far are returned, so callers check the
      // size before they index.
      if (::poll(&wait, 1, 5000) <= 0) break;
      const ssize_t read = ::read(door, bytes, sizeof bytes);
      if (read <= 0) break;
      decoder.Feed(TextView(bytes, static_cast<size_t>(read)));
      while (auto frame = decoder.Next()) frames.push_back(*frame);
    }
    return frames;
  }
  // Every event until the client's session is over.
  std::vector<ClientEvent> UntilOver() {
    // Nothing here limits the wait. With a door that stays silent, the loop ends because the
    // client gives up by itself.
    std::vector<ClientEvent> events;
    while (!client->Over()) client->Await(events);
    return events;
  }
};

TEST(DoorClientTest, TheDoorReadsTheHelloAndTheKeysInTheirOrder) {
  Pair pair;
  ASSERT_TRUE(pair.client->Watch());
  pair.client->QueueKey({-35, true});
  pair.client->QueueKey({'a', false});
  pair.client->QueueWindowSize({30, 100});
  pair.client->QueueShellInput("ls\r");
  // Queueing does not write. It makes the client ask poll for POLLOUT, and Send then writes what
  // waits.
  EXPECT_NE(pair.client->PollEvents() & POLLOUT, 0) << "queued, not sent yet";
  std::vector<ClientEvent> events;
  pair.client->Send(events);
  EXPECT_TRUE(events.empty());
  // The five frames are the hello and the four queued ones. Keys, window size and shell input
  // share one queue, so they arrive in the order they were given.
  const std::vector<attach::Frame> frames = pair.DoorReads(5);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].type, Type::kHello);
  EXPECT_EQ(HelloVersion(frames[0]), kProtocolVersion);
  EXPECT_EQ(KeyOf(frames[1])->value, -35);
  EXPECT_TRUE(KeyOf(frames[1])->alt);
  EXPECT_EQ(KeyOf(frames[2])->value, 'a');
  EXPECT_EQ(WindowSizeOf(frames[3])->columns, 100);
  EXPECT_EQ(frames[4].payload, "ls\r");

  const ScreenModel shown = Showing("Name:", 12);
  // The picture may need more than one Await, so the loop below runs until the session has one. It
  // adds to the vector that Send left empty.
  pair.Write(Welcome() + Update({}, shown, true));
  while (!pair.client->Session().Pictured()) pair.client->Await(events);
  EXPECT_EQ(KindsOf(events), (std::vector<Kind>{Kind::kWelcomed, Kind::kPicture}));
  EXPECT_EQ(pair.client->Session().Screen().video.bytes, shown.video.bytes);
  EXPECT_FALSE(pair.client->AnswerDue()) << "the welcome came";
}

TEST(DoorClientTest, ASilentDoorIsGivenUpOn) {
  for (const bool who : {false, true}) {
    Pair pair;
    ASSERT_TRUE(who ? pair.client->AskWho() : pair.client->Watch());
    // The deadline must stand as soon as the question is asked, since it is what ends the wait
    // below.
    ASSERT_TRUE(pair.client->AnswerDue()) << "who " << who;
    const std::vector<ClientEvent> events = pair.UntilOver();
    EXPECT_EQ(KindsOf(events), std::vector<Kind>{Kind::kFailed}) << "who " << who;
    EXPECT_EQ(WhyOf(events), kNoAnswer) << "who " << who;
  }
}

TEST(DoorClientTest, ADoorThatClosesMidFrame) {
  const Text screen = Update({}, Showing("Name:", 12), true);
  // The cuts fall after the first byte, after the header, after one byte of payload and one byte
  // before the end. Each must count as a close, and none may leave a picture.
  for (const size_t sent : {size_t{1}, kHeaderBytes, kHeaderBytes + 1, screen.size() - 1}) {
    Pair pair;
    ASSERT_TRUE(pair.client->Watch());
    // Bytes written before the close can still be read after it, so the welcome has to come first
    // and the failure second.
    pair.Write(Welcome() + screen.substr(0, sent));
    pair.CloseDoor();
    const std::vector<ClientEvent> events = pair.UntilOver();
    EXPECT_EQ(KindsOf(events), (std::vector<Kind>{Kind::kWelcomed, Kind::kFailed})) << sent << " bytes";
    EXPECT_EQ(WhyOf(events), kClosed) << sent << " bytes";
    EXPECT_FALSE(pair.client->Session().Pictured()) << sent << " bytes";
    pair.client->Leave();  // returns at once: the door has gone
  }
}

TEST(DoorClientTest, ADoorGoneBeforeTheHello) {
  Pair pair;
  pair.CloseDoor();
  // A door that has gone shows in the result of Watch itself, without a wait for the answer.
  EXPECT_FALSE(pair.client->Watch());
  EXPECT_TRUE(pair.client->Over());
}

// The board's way: many clients, one poll.
TEST(DoorClientTest, ClientsPolledTogetherKeepTheirOwnPictures) {
  const char* texts[] = {"node 1", "node 2", "node 3"};
  // A Pair closes its descriptor when destroyed, so the vector gets its full size at once and no
  // Pair has to move.
  std::vector<Pair> pairs(3);
  for (size_t node = 0; node < pairs.size(); ++node) {
    ASSERT_TRUE(pairs[node].client->Watch());
    pairs[node].Write(Welcome() + Update({}, Showing(texts[node], 2 + static_cast<int>(node)), true));
  }
  // The second door sends its picture and then ends the call, so one client is over while the
  // others go on.
  pairs[1].Write(Frame(Type::kCallEnded, "Carrier lost"));
  std::vector<std::vector<ClientEvent>> events(pairs.size());
  auto pictured = [&] {
    // The second client is awaited by Over, because its call's end comes after its picture in the
    // stream.
    return pairs[0].client->Session().Pictured() && pairs[2].client->Session().Pictured() && pairs[1].client->Over();
  };
  while (!pictured()) {
    std::vector<pollfd> waits;
    // The entries stand in the order of the pairs, so one index finds both the client and its
    // result. They are built anew each round because the events a client asks for can change.
    for (const Pair& pair : pairs) waits.push_back({pair.client->Descriptor(), pair.client->PollEvents(), 0});
    ASSERT_GT(::poll(waits.data(), waits.size(), 5000), 0);
    for (size_t node = 0; node < pairs.size(); ++node) pairs[node].client->Step(waits[node].revents, events[node]);
  }
  // The second client is checked too: its last picture stays readable after the call has ended.
  for (size_t node = 0; node < pairs.size(); ++node) {
    const ScreenModel shown = Showing(texts[node], 2 + static_cast<int>(node));
    EXPECT_EQ(pairs[node].client->Session().Screen().video.bytes, shown.video.bytes) << texts[node];
  }
  EXPECT_EQ(events[1].back().kind, Kind::kCallEnded);
  EXPECT_EQ(events[1].back().bytes, "Carrier lost");
}

// A door whose socket is root's but whose listening process runs as nobody:
// the client refuses it before it sends a byte.
TEST(DoorClientTest, ADoorOfAnotherUserIsRefusedBeforeAByteGoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a door as nobody";
  constexpr uid_t kNobody = 65534;
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
  char folder[] = "/tmp/vorn-door-client-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/node1";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy adds no terminating zero. The address was zeroed and its last byte is left alone, so
  // the path stays terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  // Bound before the fork, while still root, so that the socket file is root's and only the
  // listening process is not.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The child writes to this pipe once it has tried to listen. Without that wait the client could
  // connect too early and fail for another reason than the one tested.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {  // listens as nobody (the credentials a client sees are the listener's), counts what comes
    // The group goes first, because after setuid the process may no longer change it. The byte
    // that follows is written even if a step failed, so the parent does not wait forever.
    const bool listens = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::listen(listening, 1) == 0;
    (void)::write(ready[1], "r", 1);
    const int connection = listens ? ::accept(listening, nullptr, nullptr) : -1;
    char byte;
    // A read of 0 means that the client connected and closed without sending. That alone gives
    // exit status 0; a byte received or no connection gives 1. The child leaves by _exit, so it
    // does not run the test program's own exit work.
    const ssize_t received = connection >= 0 ? ::read(connection, &byte, 1) : -1;
    ::_exit(received == 0 ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  DoorRefusal refusal;
  EXPECT_FALSE(DoorClient::Connect(RealKernel(), path, refusal).has_value());
  EXPECT_EQ(refusal.why, "the process answering runs as another user (uid 65534)");
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the door got a byte, or no connection";
  ::close(listening);
  ::close(ready[0]);
  ::close(ready[1]);
  ::unlink(path.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace vorn::attach
