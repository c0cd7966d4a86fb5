// The sysop's board in a real browser: three doors on one folder of node
// sockets, `vornsign --board` serving that folder, and headless Chromium on
// its page. The page lists the calls, adds one that comes and drops one that
// ends, and leaves a stopped door out until it goes on; the picked call's
// screen, read back from the page's cells (text and the colours the browser
// computed), equals the door's cells as a watcher of its own gets them,
// while the caller moves through the form; the page's hot keys act on the
// call; whoever lacks the secret or the cookie, or opens the live connection
// from another origin, is refused and logged; and on a Unix socket the
// board is owner-only and gated alike.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "app/DoorClient.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/line/Cp437Glyphs.h"
#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/BrowserPage.h"
#include "tests/e2e/harness/SysopBoard.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

// The sixteen PC colours as the browser computes them.
constexpr const char* kPalette[16] = {
    "rgb(0, 0, 0)",       "rgb(0, 0, 170)",     "rgb(0, 170, 0)",    "rgb(0, 170, 170)",
    "rgb(170, 0, 0)",     "rgb(170, 0, 170)",   "rgb(170, 85, 0)",   "rgb(170, 170, 170)",
    "rgb(85, 85, 85)",    "rgb(85, 85, 255)",   "rgb(85, 255, 85)",  "rgb(85, 255, 255)",
    "rgb(255, 85, 85)",   "rgb(255, 85, 255)",  "rgb(255, 255, 85)", "rgb(255, 255, 255)"};

// Each row of the page's screen: its text, a tab, and each cell's colour and
// background; blinking is held at its first moment, where the text shows.
constexpr const char* kPageCells = R"((() => {
  for (const animation of document.getAnimations()) { animation.pause(); animation.currentTime = 0; }
  return [...document.querySelectorAll('#screen .row')].map((row) => {
    let text = '', colours = '';
    for (const span of row.children) {
      const style = getComputedStyle(span);
      text += span.textContent;
      colours += (style.color + '/' + style.backgroundColor + ' ').repeat([...span.textContent].length);
    }
    return text + '\t' + colours;
  }).join('\n');
})())";

// The same rows from the door's cells.
std::string DoorCells(const attach::ScreenModel& screen) {
  std::string rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    Text text;
    std::string colours;
    for (int column = 1; column <= kScreenColumns; ++column) {
      AppendGlyphUtf8(screen.video.CharAt(row, column), text);
      const uint8_t attribute = screen.video.AttrAt(row, column);
      colours += std::string(kPalette[attribute & 0x0F]) + "/" + kPalette[(attribute >> 4) & 0x07] + " ";
    }
    rows += (row > 1 ? "\n" : "") + text + "\t" + colours;
  }
  return rows;
}

// A watcher of the door's own, beside the board's: the door's cells as the door sends them.
class DoorCellsWatcher {
 public:
  explicit DoorCellsWatcher(const std::string& socket) {
    DoorRefusal refusal;
    client_ = DoorClient::Connect(RealKernel(), socket, refusal);
    if (client_) client_->Watch();
  }
  const attach::ScreenModel& Screen() {
    for (int step = 0; client_ && step < 64; ++step) {
      pollfd wait{client_->Descriptor(), client_->PollEvents(), 0};
      if (::poll(&wait, 1, 0) <= 0) break;
      std::vector<attach::ClientEvent> events;
      client_->Step(wait.revents, events);
    }
    return client_ ? client_->Session().Screen() : empty_;
  }

 private:
  std::optional<DoorClient> client_;
  attach::ScreenModel empty_;
};

class BoardPageTest : public ::testing::Test {
 protected:
  BoardPageTest() : folder_(directory_.NewScratch() + "/sockets") {
    for (const auto& [node, caller] : {std::pair{1, "Anna Berg"}, {2, "Bob Stone"}, {5, "Cleo Park"}}) {
      doors_[node] = std::make_unique<DoorSession>(
          directory_, DoorOptions{.console = ConsoleKind::kStdio,
                                  .dropFilePath = "node" + std::to_string(node) + "/DOOR.SYS",
                                  .dropFile = NodeDoorSys(caller, node),
                                  .consoleSocket = folder_ + "/"});
    }
  }

  // The board and the browser on its page, once every door is at its menu.
  void OpenThePage() {
    for (auto& [node, door] : doors_) ASSERT_TRUE(door->ReachMenu()) << door->Describe();
    board_ = std::make_unique<SysopBoard>(directory_.NewScratch(), folder_);
    ASSERT_FALSE(board_->Address().empty()) << board_->Log();
    page_ = std::make_unique<BrowserPage>(directory_.NewScratch());
    ASSERT_TRUE(page_->Navigate(board_->Address()));
    ASSERT_TRUE(page_->WaitFor("location.pathname === '/' && location.search === ''", kScreenWait))
        << "sent on to the page, the secret out of the address";
  }

  std::string ListedRows() {
    return page_->Evaluate("[...document.querySelectorAll('#nodes tr')].map((row) => "
                           "[...row.cells].slice(0, 3).map((cell) => cell.textContent).join('|')).join('\\n')")
        .value_or("(no answer)");
  }
  bool Lists(const std::string& rows) {
    return PollUntil(kScreenWait, [&] { return ListedRows() == rows; }, [&] { PumpAll(); });
  }
  void PumpAll() {
    for (auto& [node, door] : doors_) door->Line().PumpUntil([] { return true; });
    ::usleep(20000);
  }
  // Clicks the row of the node shown as `node`, once the list has it; true once the page shows it picked.
  bool Pick(const std::string& node) {
    const std::string row =
        "[...document.querySelectorAll('#nodes tr')].find((row) => row.cells[0].textContent === '" + node + "')";
    if (!page_->WaitFor(row + " !== undefined", kScreenWait)) return false;
    page_->Evaluate(row + ".click()");
    return page_->WaitFor("document.getElementById('picked').textContent === 'Node " + node + "'", kScreenWait);
  }
  bool Pick(int node) { return Pick(std::to_string(node)); }
  // Until the page shows what the door's cells hold; the difference when it never does.
  std::string PageDiffersFromDoor(int node, DoorCellsWatcher& door) {
    std::string shown;
    std::string expected;
    const bool same = doors_[node]->Line().PumpUntil([&] {
      expected = DoorCells(door.Screen());
      shown = page_->Evaluate(kPageCells).value_or("");
      return shown == expected;
    });
    return same ? "" : "page:\n" + shown + "\ndoor:\n" + expected;
  }
  std::string WhoLine(int node) const {
    std::istringstream lines(RunCommand({VORN_DOOR_BINARY, "--who", folder_}).output);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(std::to_string(node) + " ")) return line;
    }
    return {};
  }
  void Press(const std::string& hot) { page_->Evaluate("document.querySelector('[data-hot=" + hot + "]').click()"); }

  DoorDirectory directory_;
  std::string folder_;
  std::map<int, std::unique_ptr<DoorSession>> doors_;
  std::unique_ptr<SysopBoard> board_;
  std::unique_ptr<BrowserPage> page_;
};

TEST_F(BoardPageTest, ThePageListsTheCallsAndShowsThePickedOneAsTheDoorHasIt) {
  OpenThePage();
  EXPECT_TRUE(Lists("1|Anna Berg|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();

  DoorCellsWatcher door(folder_ + "/node2");
  ASSERT_TRUE(Pick(2)) << ListedRows();
  EXPECT_EQ(PageDiffersFromDoor(2, door), "") << "at the menu";
  ASSERT_TRUE(doors_[2]->EnterForm()) << doors_[2]->Describe();
  EXPECT_EQ(PageDiffersFromDoor(2, door), "") << "in the form";
  doors_[2]->CallerTypes("Bob the Great");
  ASSERT_TRUE(doors_[2]->CallerSees("Bob the Great")) << doors_[2]->Describe();
  EXPECT_EQ(PageDiffersFromDoor(2, door), "") << "with the caller's typing";
  EXPECT_TRUE(Lists("1|Anna Berg|menu\n2|Bob Stone|form\n5|Cleo Park|menu")) << ListedRows();

  board_->Process().Signal(SIGTERM);
  EXPECT_TRUE(PollUntil(kScreenWait, [&] { return !board_->Process().Running(); }, [&] { PumpAll(); }));
  EXPECT_EQ(board_->Process().ExitStatus(), 0) << "ended cleanly with a page open:\n" << board_->Log();
  EXPECT_TRUE(doors_[2]->Running()) << "the call goes on";
}

TEST_F(BoardPageTest, ThePagesHotKeysActOnThePickedCall) {
  OpenThePage();
  ASSERT_TRUE(doors_[5]->EnterForm()) << doors_[5]->Describe();
  ASSERT_TRUE(Pick(5)) << ListedRows();
  ASSERT_TRUE(page_->WaitFor("document.querySelector('#screen').textContent.includes('Cleo Park')", kScreenWait));
  const std::string before = WhoLine(5);
  Press("more");
  EXPECT_TRUE(doors_[5]->Line().PumpUntil([&] { return WhoLine(5).find("  31 ") != std::string::npos; }))
      << "Alt-= gives a minute more: " << before << " then " << WhoLine(5);
  Press("less");
  EXPECT_TRUE(doors_[5]->Line().PumpUntil([&] { return WhoLine(5).find("  30 ") != std::string::npos; })) << WhoLine(5);

  Press("chat");
  ASSERT_TRUE(doors_[5]->CallerSees("Sysop Chat Mode Entered")) << doors_[5]->Describe();
  page_->Evaluate("document.getElementById('screen').focus()");
  page_->Type("hello from the board");
  EXPECT_TRUE(doors_[5]->CallerSees("hello from the board")) << doors_[5]->Describe();
  page_->Key("Escape");
  EXPECT_TRUE(doors_[5]->CallerSees("Sysop Chat Mode Ended.")) << doors_[5]->Describe();
  EXPECT_TRUE(page_->WaitFor("document.querySelector('#screen').textContent.includes('Sysop Chat Mode Ended.')",
                             kScreenWait));
  EXPECT_EQ(page_->Evaluate("String(document.querySelector('[data-hot=shell]'))"), "null") << "no shell from the page";
}

TEST_F(BoardPageTest, ACallThatComesIsListedAndOneThatEndsLeavesTheList) {
  OpenThePage();
  ASSERT_TRUE(Lists("1|Anna Berg|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();
  // A name with markup in it (the door lowers each word but its first letter), shown as the text it
  // is; line 4 empty: the call's socket is node0.
  std::string noNode = DoorSys("<b>Dora</b> Lee", "30");
  noNode.erase(noNode.find("\r\n1\r\n") + 2, 1);
  doors_[0] = std::make_unique<DoorSession>(directory_, DoorOptions{.console = ConsoleKind::kStdio,
                                                                    .dropFilePath = "node0/DOOR.SYS",
                                                                    .dropFile = noNode,
                                                                    .consoleSocket = folder_ + "/"});
  ASSERT_TRUE(doors_[0]->ReachTitle()) << doors_[0]->Describe();
  EXPECT_TRUE(Lists("-|<b>dora</b> Lee|title\n1|Anna Berg|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();
  EXPECT_EQ(page_->Evaluate("String(document.querySelectorAll('b').length)"), "0") << "no markup from a caller";
  ASSERT_TRUE(doors_[0]->ReachMenu()) << doors_[0]->Describe();
  ASSERT_TRUE(Pick("-")) << "a call that names no node is picked all the same: " << ListedRows();
  EXPECT_TRUE(page_->WaitFor("document.querySelector('#screen').textContent.includes('<b>dora</b> Lee')", kScreenWait));
  ASSERT_TRUE(Pick(1)) << ListedRows();
  doors_[1]->ChooseMenuItem(4);
  EXPECT_EQ(doors_[1]->WaitForEnd(), 0) << doors_[1]->Describe();
  EXPECT_TRUE(Lists("-|<b>dora</b> Lee|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();
  EXPECT_TRUE(page_->WaitFor("document.getElementById('notice').textContent.includes('node1: the call ended')",
                             kScreenWait))
      << page_->Evaluate("document.getElementById('notice').textContent").value_or("");
}

TEST_F(BoardPageTest, NoSecretNoCookieOrAnotherOriginIsRefusedAndLogged) {
  OpenThePage();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(board_->Port()) + "\r\n";
  const std::string secret = board_->Opening();
  EXPECT_EQ(HttpStatus(board_->Exchange("GET / HTTP/1.1\r\n" + host + "\r\n")), 403) << "no cookie";
  EXPECT_EQ(HttpStatus(board_->Exchange("GET " + secret + " HTTP/1.1\r\n" + host + "\r\n")), 403)
      << "the secret was used by the browser";
  const std::string cookie = "Cookie: " + page_->Cookies() + "\r\n";
  ASSERT_NE(cookie.find("vorn_board="), std::string::npos) << cookie;
  EXPECT_EQ(HttpStatus(board_->Exchange("GET / HTTP/1.1\r\n" + host + cookie + "\r\n")), 200) << "the cookie lets in";
  EXPECT_EQ(HttpStatus(board_->Exchange("GET / HTTP/1.1\r\nHost: rebound.example:" + std::to_string(board_->Port()) +
                                        "\r\n" + cookie + "\r\n")),
            403)
      << "a name another site pointed at the loopback";

  const std::string upgrade = "GET /live HTTP/1.1\r\n" + host + cookie +
                              "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  EXPECT_EQ(HttpStatus(board_->Exchange(upgrade + "Origin: http://elsewhere.example\r\n\r\n")), 403);
  EXPECT_EQ(HttpStatus(board_->Exchange(upgrade + "\r\n")), 403) << "no Origin";
  EXPECT_EQ(HttpStatus(board_->Exchange(upgrade + "Origin: " + board_->Origin() + "\r\n\r\n")), 101)
      << "the page's own origin, the same request otherwise";

  // A page of another origin in the same browser: its WebSocket to the board never opens.
  ASSERT_TRUE(page_->Navigate("data:text/html,<p>elsewhere</p>"));
  EXPECT_EQ(page_->Evaluate("new Promise((done) => { const live = new WebSocket('ws://127.0.0.1:" +
                            std::to_string(board_->Port()) +
                            "/live'); live.onopen = () => done('opened'); live.onerror = () => done('refused'); })"),
            "refused");
  const std::string log = board_->Log();
  for (const char* why : {"no session cookie", "a wrong or used secret", "the Host header names no loopback address",
                          "a WebSocket from another origin"}) {
    EXPECT_NE(log.find(why), std::string::npos) << why << " in\n" << log;
  }
  EXPECT_EQ(log.find(secret.substr(9)), std::string::npos) << "the secret is never logged:\n" << log;
}

// A stopped door answers nobody: the board leaves it out with one line for
// the sysop and goes on serving the others; once the door goes on, it is
// listed again.
TEST_F(BoardPageTest, AStoppedDoorIsLeftOutOnceAndBackWhenItGoesOn) {
  OpenThePage();
  ASSERT_TRUE(Lists("1|Anna Berg|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();
  doors_[2]->SignalDoor(SIGSTOP);
  EXPECT_TRUE(Lists("1|Anna Berg|menu\n5|Cleo Park|menu")) << ListedRows();
  const std::string skipped = "vornsign: skipped " + folder_ + "/node2: the door did not answer\n";
  EXPECT_TRUE(PollUntil(kScreenWait, [&] { return board_->Log().find(skipped) != std::string::npos; }, [&] { PumpAll(); }))
      << board_->Log();
  ASSERT_TRUE(Pick(5)) << ListedRows();
  EXPECT_TRUE(page_->WaitFor("document.querySelector('#screen').textContent.includes('Cleo Park')", kScreenWait));
  doors_[2]->SignalDoor(SIGCONT);
  EXPECT_TRUE(Lists("1|Anna Berg|menu\n2|Bob Stone|menu\n5|Cleo Park|menu")) << ListedRows();
  const std::string log = board_->Log();
  EXPECT_EQ(log.find(skipped), log.rfind(skipped)) << "said once:\n" << log;
}

// The board on a Unix socket of its own: made owner-only, gated the same
// way (the secret once, then the cookie), and a second board on the same
// socket is refused while the first answers there.
TEST_F(BoardPageTest, OnAUnixSocketTheBoardIsOwnerOnlyAndGatedAlike) {
  const std::string socket = directory_.NewScratch() + "/board/board.sock";
  SysopBoard board(directory_.NewScratch(), folder_, socket);
  ASSERT_NE(board.Opening(), "") << board.Printed() << board.Log();
  EXPECT_NE(board.Printed().find("is on the socket " + socket), std::string::npos) << board.Printed();
  EXPECT_EQ(fs::status(socket).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  const std::string host = "Host: localhost:8437\r\n";
  EXPECT_EQ(HttpStatus(board.Exchange("GET / HTTP/1.1\r\n" + host + "\r\n")), 403);
  const std::string opened = board.Exchange("GET " + board.Opening() + " HTTP/1.1\r\n" + host + "\r\n");
  ASSERT_EQ(HttpStatus(opened), 303) << opened;
  const size_t cookieAt = opened.find("vorn_board=");
  ASSERT_NE(cookieAt, std::string::npos) << opened;
  const std::string cookie = opened.substr(cookieAt, opened.find(';', cookieAt) - cookieAt);
  const std::string page = board.Exchange("GET / HTTP/1.1\r\n" + host + "Cookie: " + cookie + "\r\n\r\n");
  EXPECT_EQ(HttpStatus(page), 200) << page;
  EXPECT_NE(page.find("<title>VORN SIGN UP board</title>"), std::string::npos) << page;

  SysopBoard second(directory_.NewScratch(), folder_, socket);
  EXPECT_TRUE(PollUntil(kScreenWait, [&] { return !second.Process().Running(); }, [] { ::usleep(20000); }));
  EXPECT_EQ(second.Process().ExitStatus(), 1) << second.Log();
  EXPECT_NE(second.Log().find("cannot serve the board on " + socket), std::string::npos) << second.Log();
  EXPECT_EQ(HttpStatus(board.Exchange("GET / HTTP/1.1\r\n" + host + "Cookie: " + cookie + "\r\n\r\n")), 200)
      << "the first board still serves";
}

}  // namespace
}  // namespace vorn::e2e
