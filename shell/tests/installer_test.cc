#include "corvexa/shell/updater/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_files.h"

namespace corvexa::shell {
namespace {

TEST(Installer, ReplacesTheProgramInOneStep) {
  testing::TempDir dir;
  std::string target = dir / "corvexa-shell";
  testing::writeText(target, "old program");
  chmod(target.c_str(), 0700);

  EXPECT_EQ(installProgram(target, "new program"), "");
  EXPECT_EQ(testing::readText(target), "new program");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Nothing but the program is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Installer, AFailureLeavesNothingBehind) {
  testing::TempDir dir;
  std::string target = dir / "missing-dir/corvexa-shell";
  EXPECT_NE(installProgram(target, "new program"), "");
  EXPECT_FALSE(std::filesystem::exists(target));

  // A directory in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(dir / "taken");
  EXPECT_NE(installProgram(dir / "taken", "new program"), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace corvexa::shell
