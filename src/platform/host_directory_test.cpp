#include "platform/host_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

std::vector<std::string> SortedEntries(const std::string& path, DirectoryRead& read) {
  std::vector<std::string> names;
  read = ForEachDirectoryEntry(path, [&](std::string_view name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry is given, "." and ".." too; a directory that is not there gives its errno and
// nothing else.
TEST(DirectoryEntries, EveryEntryOrTheReasonForNone) {
  ScratchDir dir;
  dir.Write("b.txt", "");
  dir.Write("sub/a", "");
  DirectoryRead read;
  EXPECT_EQ(SortedEntries(dir.path(), read), (std::vector<std::string>{".", "..", "b.txt", "sub"}));
  EXPECT_EQ(read.openError, 0);
  EXPECT_EQ(read.readError, 0);
  EXPECT_EQ(SortedEntries(dir / "missing", read), std::vector<std::string>{});
  EXPECT_EQ(read.openError, ENOENT);
  EXPECT_EQ(SortedEntries(dir / "b.txt", read), std::vector<std::string>{});
  EXPECT_EQ(read.openError, ENOTDIR);
}

// With standard input closed the directory is opened as descriptor 0, which is a descriptor
// like any other.
TEST(DirectoryEntries, ReadWithStandardInputClosed) {
  ScratchDir dir;
  dir.Write("only", "");
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        DirectoryRead read;
        const std::vector<std::string> names = SortedEntries(dir.path(), read);
        _exit(read.openError == 0 && names == std::vector<std::string>{".", "..", "only"} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ravlo
