// The program's own options: only --help or --version alone are options,
// and neither word, upper-cased as a drop-file path is, names a drop file.
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"
#include "dropfile/DropFile.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

struct OptionCase {
  std::vector<const char*> argv;
  const char* answerHolds;  // nullptr: a drop-file path, no option
};

TEST(OptionAnswer, OnlyHelpOrVersionAloneIsAnOption) {
  const OptionCase cases[] = {
      {{"vornsign", "--help"}, "Usage: vornsign [DROPFILE]"},
      {{"vornsign", "--help"}, "Environment:\n  VORN_X=<y>  the machine's settings\n  SHELL"},
      {{"vornsign", "--help"}, "a path longer than 64 characters is refused"},
      {{"vornsign", "--version"}, "vornsign (VORN SIGN UP) 1.00\n"},
      {{"vornsign"}, nullptr},
      {{"vornsign", "DOOR.SYS"}, nullptr},
      {{"vornsign", "--help", "DOOR.SYS"}, nullptr},
      {{"vornsign", "--HELP"}, nullptr},
      {{"vornsign", "-h"}, nullptr},
  };
  for (const OptionCase& c : cases) {
    const std::optional<Text> answer =
        OptionAnswer(static_cast<int>(c.argv.size()), c.argv.data(), "  VORN_X=<y>  the machine's settings\n");
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    ASSERT_EQ(answer.has_value(), c.answerHolds != nullptr);
    if (answer) {
      EXPECT_NE(answer->find(c.answerHolds), Text::npos) << *answer;
    }
  }
}

TEST(OptionAnswer, NoDropFileKindHasAnOptionsName) {
  for (const char* option : {"--help", "--version"}) {
    EXPECT_EQ(DropFileKindOf(AsciiUpperCased(option)), kNoDropFile) << option;
  }
}

}  // namespace
}  // namespace vorn
