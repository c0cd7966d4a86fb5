// A scratch door directory that is the current directory for one test.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Text.h"

namespace vorn::testing {

class TempDoorDirectory {
 public:
  TempDoorDirectory() {
    char pattern[] = "/tmp/vorn-door-XXXXXX";
    path_ = ::mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDoorDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDoorDirectory(const TempDoorDirectory&) = delete;
  TempDoorDirectory& operator=(const TempDoorDirectory&) = delete;

  const std::string& Path() const { return path_; }

  void Write(const std::string& name, TextView bytes) const {
    std::FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // The door's own screen files, as the install puts them beside the program.
  void CopyScreenFiles() const {
    for (const auto& screen : std::filesystem::directory_iterator(VORN_SOURCE_DIR "/screens"))
      std::filesystem::copy_file(screen.path(), path_ / screen.path().filename());
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

}  // namespace vorn::testing
