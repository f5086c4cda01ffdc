#include "platform/host_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/run_ravlo.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

class HostRead : public ::testing::Test {
 protected:
  int Open(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    const int fd = open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }

  ScratchDir dir_;
};

// The two halves of a search read one descriptor at once: a read at an offset must leave the
// descriptor's own offset alone.
TEST_F(HostRead, ReadsAtTheOffsetAndLeavesTheDescriptorsOffset) {
  const int fd = Open("data.txt", "0123456789");
  ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
  struct Case {
    off_t offset;
    std::size_t capacity;
    std::string bytes;
  };
  const Case cases[] = {{0, 4, "0123"}, {7, 10, "789"}, {10, 4, ""}, {20, 4, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    char into[16] = {};
    const ReadResult got = ReadBytesAt(fd, into, c.capacity, c.offset);
    EXPECT_EQ(got.error, 0) << c.offset;
    EXPECT_EQ(std::string(into, got.bytes), c.bytes) << c.offset;
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2);
  close(fd);
}

TEST_F(HostRead, RefusalGivesTheErrno) {
  const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char into[4];
  const ReadResult got = ReadBytesAt(fd, into, sizeof into, 0);
  EXPECT_EQ(got.error, EISDIR);
  EXPECT_EQ(got.bytes, 0u);
  close(fd);
  EXPECT_EQ(ReadBytesAt(fd, into, sizeof into, 0).error, EBADF);
}

TEST_F(HostRead, SizeOnlyOfARegularFile) {
  const int fd = Open("data.txt", std::string(5000, 'x'));
  EXPECT_EQ(RegularFileSize(fd), std::optional<off_t>(5000));
  close(fd);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(RegularFileSize(pipeEnds[0]), std::nullopt);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(RegularFileSize(pipeEnds[0]), std::nullopt);  // closed
}

}  // namespace
}  // namespace ravlo
