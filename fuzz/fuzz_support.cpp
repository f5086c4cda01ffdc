/*
 * Gives the fuzz targets a reset console state, a scratch tree on disk and a way to report a
 * broken rule. A target calls PrepareRun before a run and can read the captured output through the
 * reference it returns. Finding prints and aborts, so the fuzzer sees a crash and keeps the input.
 * Failing to make the scratch root, enter a directory or write a file aborts too.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/files.h"
#include "platform/host_console_capture.h"
#include "platform/host_console_input.h"

namespace ravlo::fuzz {

namespace {

std::string emptyInput;

}  // namespace

std::string& PrepareRun(const std::string* input) {
  // One buffer serves all runs, so the next call clears what an earlier reference shows.
  static std::string output;
  // A run that ended through the handler has closed its files; one that returned may not have.
  CloseAllFiles(/*abandon=*/true);
  SetRunEndHandler(&testing::ThrowRunEnded);
  output.clear();
  SetOutputCaptureForTesting(&output, /*asTerminal=*/false);
  SetInputForTesting(input != nullptr ? input : &emptyInput);
  return output;
}

bool IsKnownFailure(int code) {
  return std::strcmp(FailureMessage(code), "Unprintable error") != 0;
}

void Finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "FINDING: %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, ": ");
    // Unsigned, so that byte 0xE9 prints as \xE9 and not sign-extended. The backslash is escaped
    // as well (\x5C), which keeps the output unambiguous.
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 32 && c < 127 && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", c);
      }
    }
  }
  std::fputc('\n', stderr);
  std::abort();
}

const std::string& ScratchRoot() {
  static const std::string root = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ravlo-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be writable.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  return root;
}

WorkingIn::WorkingIn(const std::string& directory) : ScopedWorkingDirectory(directory) {
  if (!ok()) {
    std::perror(directory.c_str());
    std::abort();
  }
}

void EmptyDirectory(const std::string& directory) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    // lstat does not follow links: a link to a directory is unlinked and its target keeps its
    // contents.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      chmod(path.c_str(), 0700);
      EmptyDirectory(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(stream);
}

void MakeDirectories(const std::string& path) {
  // Starts at 1 to skip a leading slash: "/a/b/c" makes "/a", "/a/b", then the whole path below.
  // Directories that exist already just make mkdir fail, which is ignored.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::abort();
  }
  std::fclose(file);
}

}  // namespace ravlo::fuzz
