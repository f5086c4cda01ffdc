#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/scratch_dir.h"

namespace ravlo {
namespace {

using ravlo::testing::ScratchDir;

TEST(HostFiles, ParentDirectory) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"net.1", "."}, {"/net.1", "/"}, {"/srv/bbs/net.1", "/srv/bbs"}, {"data/net.1", "data"}};
  for (const auto& c : cases) EXPECT_EQ(ParentDirectory(c.path), c.parent) << c.path;
}

// What a path names, by kind; a missing one gives the system's reason.
TEST(HostFiles, StatusOfEachKind) {
  ScratchDir dir;
  dir.Write("file", "12345");
  dir.MakeDir("dir");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  const struct {
    std::string path;
    int error;
    FileKind kind;
  } cases[] = {
      {dir / "file", 0, FileKind::Regular},  {dir / "link", 0, FileKind::Regular},
      {dir / "dir", 0, FileKind::Directory}, {dir / "fifo", 0, FileKind::Fifo},
      {"/dev/null", 0, FileKind::Device},    {dir / "missing", ENOENT, FileKind::Other},
  };
  for (const auto& c : cases) {
    const FileStatus status = HostFileStatus(c.path);
    EXPECT_EQ(status.error, c.error) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(status.kind, c.kind) << c.path;
    }
  }
  // A link and what it names are one file; its size is the file's.
  EXPECT_EQ(HostFileStatus(dir / "link").identity, HostFileStatus(dir / "file").identity);
  EXPECT_EQ(HostFileStatus(dir / "file").size, 5);
  EXPECT_FALSE(HostFileStatus(dir / "dir").identity == HostFileStatus(dir / "file").identity);
}

// The program's own file is never opened through a link; other files are.
TEST(HostFiles, OpenRefusesALastLinkOnlyWhenAsked) {
  ScratchDir dir;
  dir.Write("file", "x");
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  const OpenedFile followed = HostOpenFile(dir / "link", OpenFor::Reading);
  EXPECT_GE(followed.fd, 0);
  if (followed.fd >= 0) {
    EXPECT_EQ(HostCloseFile(followed.fd), 0);
  }
  const OpenedFile refused = HostOpenFile(dir / "link", OpenFor::Reading, LastLink::Refuse);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.error, ELOOP);
}

// Writing empties the file; reading gives it back and then the end.
TEST(HostFiles, WriteEmptiesAndReadTakesWhatIsThere) {
  ScratchDir dir;
  dir.Write("file", "old contents");
  const OpenedFile writing = HostOpenFile(dir / "file", OpenFor::Writing);
  ASSERT_GE(writing.fd, 0);
  EXPECT_EQ(HostCloseFile(writing.fd), 0);
  EXPECT_EQ(dir.Read("file"), "");

  dir.Write("file", "abc");
  const OpenedFile reading = HostOpenFile(dir / "file", OpenFor::Reading);
  ASSERT_GE(reading.fd, 0);
  char buffer[8];
  const ReadBytes first = HostReadFile(reading.fd, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, first.count), "abc");
  EXPECT_EQ(HostFileOffset(reading.fd), 3);
  EXPECT_EQ(HostReadFile(reading.fd, buffer, sizeof buffer).count, 0u);
  EXPECT_EQ(HostSeekFile(reading.fd, 1), 0);
  EXPECT_EQ(HostReadFile(reading.fd, buffer, sizeof buffer).count, 2u);
  EXPECT_EQ(HostCloseFile(reading.fd), 0);
  EXPECT_EQ(HostReadFile(reading.fd, buffer, sizeof buffer).error, EBADF);
}

// Links of our own are followed, to the end of a chain; a chain that never ends is refused.
TEST(HostFiles, LinksWeMayFollow) {
  ScratchDir dir;
  dir.Write("file", "x");
  ASSERT_EQ(symlink("file", (dir / "one").c_str()), 0);
  ASSERT_EQ(symlink((dir / "one").c_str(), (dir / "two").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  EXPECT_EQ(HostLinksWeMayFollow(dir / "file"), 0);
  EXPECT_EQ(HostLinksWeMayFollow(dir / "missing"), 0);
  EXPECT_EQ(HostLinksWeMayFollow(dir / "two"), 0);
  EXPECT_EQ(HostLinksWeMayFollow(dir / "loop"), ELOOP);
}

// A chain of links is followed as far as the kernel follows it when the file is opened, no
// shorter: the longest it opens ends in the file, one link more is refused.
TEST(HostFiles, LongChainsOfLinksEndWhereTheKernelsDo) {
  ScratchDir dir;
  dir.Write("file", "x");
  std::string previous = "file";
  for (int links = 1; links <= 41; ++links) {
    const std::string name = "link" + std::to_string(links);
    ASSERT_EQ(symlink(previous.c_str(), (dir / name).c_str()), 0);
    previous = name;
  }
  for (int links : {39, 40, 41}) {
    const std::string chain = dir / ("link" + std::to_string(links));
    const int fd = open(chain.c_str(), O_RDONLY | O_CLOEXEC);
    const bool opens = fd >= 0;
    const int kernelError = opens ? 0 : errno;
    if (opens) close(fd);
    ASSERT_TRUE(opens || kernelError == ELOOP) << links << " links: " << kernelError;
    EXPECT_EQ(HostLinksWeMayFollow(chain), kernelError) << links << " links";
    const std::optional<std::string> target = HostLinkTarget(chain);
    EXPECT_EQ(target.has_value(), opens) << links << " links";
    EXPECT_EQ(target.value_or(""), opens ? dir / "file" : "") << links << " links";
  }
}

// A replacement: a temporary file beside the target, with the target's permissions, that takes
// its place in one step.
TEST(HostFiles, TemporaryFileTakesThePlaceOfTheTarget) {
  ScratchDir dir;
  dir.Write("target", "old");
  ASSERT_EQ(chmod((dir / "target").c_str(), 0640), 0);
  const TemporaryFile temp = HostMakeTemporaryFile(dir.path(), ".prefix-");
  ASSERT_GE(temp.fd, 0) << temp.error;
  EXPECT_EQ(ParentDirectory(temp.path), dir.path());
  EXPECT_EQ(temp.path.rfind(dir / ".prefix-", 0), 0u) << temp.path;
  EXPECT_EQ(temp.path.size(), (dir / ".prefix-").size() + 6);
  HostTakePermissionsAndOwner(temp.fd, HostFileStatus(dir / "target"));
  EXPECT_EQ(write(temp.fd, "new", 3), 3);
  EXPECT_EQ(HostSyncFile(temp.fd), 0);
  EXPECT_EQ(HostCloseFile(temp.fd), 0);
  EXPECT_EQ(HostRenameFile(temp.path, dir / "target"), 0);
  EXPECT_EQ(dir.Read("target"), "new");
  EXPECT_EQ(HostFileStatus(dir / "target").permissions, 0640u);
  EXPECT_EQ(HostRemoveFile(dir / "target"), 0);
  EXPECT_EQ(HostRemoveFile(dir / "target"), ENOENT);
}

// A new file of the run's own gets what the umask leaves of 0600, never more for others, and
// the umask stays as it was.
TEST(HostFiles, NewFilePermissionsAreTheOwnersOnly) {
  for (const mode_t mask : {mode_t{0}, mode_t{027}, mode_t{0277}}) {
    ScratchDir dir;
    const mode_t before = umask(mask);
    const TemporaryFile temp = HostMakeTemporaryFile(dir.path(), "new-");
    ASSERT_GE(temp.fd, 0);
    HostGiveNewFilePermissions(temp.fd);
    EXPECT_EQ(HostOpenFileStatus(temp.fd).permissions, 0600u & ~mask) << mask;
    EXPECT_EQ(umask(before), mask);
    HostCloseFile(temp.fd);
  }
}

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
    const ReadBytes got = HostReadFileAt(fd, into, c.capacity, c.offset);
    EXPECT_EQ(got.error, 0) << c.offset;
    EXPECT_EQ(std::string(into, got.count), c.bytes) << c.offset;
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2);
  close(fd);
}

TEST_F(HostRead, RefusalGivesTheErrno) {
  const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char into[4];
  const ReadBytes got = HostReadFileAt(fd, into, sizeof into, 0);
  EXPECT_EQ(got.error, EISDIR);
  EXPECT_EQ(got.count, 0u);
  close(fd);
  EXPECT_EQ(HostReadFileAt(fd, into, sizeof into, 0).error, EBADF);
}

// The two-half search cuts only a regular file, by its size.
TEST_F(HostRead, SizeOnlyOfARegularFile) {
  const int fd = Open("data.txt", std::string(5000, 'x'));
  const FileStatus file = HostOpenFileStatus(fd);
  EXPECT_EQ(file.error, 0);
  EXPECT_EQ(file.kind, FileKind::Regular);
  EXPECT_EQ(file.size, 5000);
  close(fd);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_NE(HostOpenFileStatus(pipeEnds[0]).kind, FileKind::Regular);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_NE(HostOpenFileStatus(pipeEnds[0]).error, 0);  // closed
}

}  // namespace
}  // namespace ravlo
