// Where VORN_CONSOLE=listen:<setting> puts a call's socket: a folder setting
// gives node<N> for the drop file's node, of which only a number counts, so
// no node text can name a path of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/attach/ConsoleSocket.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

TEST(ConsoleSocketPath, OneSocketPerNodeInAFolder) {
  const testing::TempDoorDirectory directory;
  std::filesystem::create_directory("existing");
  struct Case {
    std::string setting;
    TextView node;
    std::string path;
  };
  for (const Case& c : {Case{"/run/vornsign/", "5", "/run/vornsign/node5"},
                        Case{"/run/vornsign/", " 12 ", "/run/vornsign/node12"},
                        Case{"/run/vornsign/", "007", "/run/vornsign/node7"},
                        Case{"/run/vornsign/", "", "/run/vornsign/node0"},
                        Case{"/run/vornsign/", "../../etc/x", "/run/vornsign/node0"},
                        Case{"/run/vornsign/", "3a", "/run/vornsign/node0"},
                        Case{"/run/vornsign/", "123456789", "/run/vornsign/node123456789"},
                        Case{"/run/vornsign/", "1234567890", "/run/vornsign/node0"},
                        Case{"existing", "2", "existing/node2"},
                        Case{"/run/vornsign/node1.sock", "2", "/run/vornsign/node1.sock"}}) {
    SCOPED_TRACE(c.setting + " " + std::string(c.node));
    EXPECT_EQ(ConsoleSocketPath(RealKernel(), c.setting, c.node), c.path);
  }
}

}  // namespace
}  // namespace vorn
