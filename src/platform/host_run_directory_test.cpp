#include "platform/host_run_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

bool IsFree(int fd) {
  return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// Started with standard descriptors closed (and nothing to open in their place), the run holds
// its directory above them and leaves each of them free: a descriptor on the directory in the
// place of standard input or output would be taken for the stream. The directory is held in a
// child process, which exits 0 when all is as it should be; the held directory stays the child's.
struct ClosedStreamsCase {
  const char* name;
  std::vector<int> closed;
};

TEST(HostHoldRunDirectory, StaysAboveClosedStandardDescriptorsAndLeavesThemFree) {
  const ClosedStreamsCase cases[] = {
      {"standard input", {0}},      {"standard output", {1}}, {"standard error", {2}},
      {"input and output", {0, 1}}, {"all three", {0, 1, 2}},
  };
  ScratchDir dir;
  for (const ClosedStreamsCase& c : cases) {
    EXPECT_EXIT(
        {
          if (chdir(dir.path().c_str()) != 0) _exit(10);
          for (const int fd : c.closed) close(fd);
          HostHoldRunDirectory();
          char here[4096];
          if (getcwd(here, sizeof here) == nullptr || HostRunDirectoryName() != here) _exit(1);
          if (HostReach("ravlo.cfg").at <= STDERR_FILENO) _exit(2);
          for (const int fd : c.closed) {
            if (!IsFree(fd)) _exit(3);
          }
          if (HostRunDirectoryStatus().error != 0) _exit(4);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
}  // namespace ravlo
