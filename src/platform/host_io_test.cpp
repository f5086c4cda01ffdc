#include "platform/host_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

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

// Standard output or error left non-blocking by the parent, its pipe full: the write waits until
// the reader takes bytes and goes on, instead of failing with EAGAIN and losing the rest.
TEST(HostWrite, WaitsWhereANonBlockingPipeIsFull) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  std::string bytes;
  for (int i = 0; bytes.size() < 256 * 1024; ++i) bytes += std::to_string(i) + "\n";
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[1000];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
  });
  EXPECT_EQ(WriteAllBytes(ends[1], bytes), 0);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
}

}  // namespace
}  // namespace ravlo
