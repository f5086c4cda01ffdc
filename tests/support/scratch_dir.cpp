/*
 * Makes a uniquely named directory with mkdtemp and keeps its path, under which the methods
 * resolve the relative names they are given. Failures to create, write or read throw, so a test
 * stops where its files go wrong. The destructor instead drops its errors into an error_code, as
 * an exception must not leave it.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ravlo::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : ScratchDir(fs::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& parent) {
  std::string base = parent + "/ravlo-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable copy that ends in NUL.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them writable so they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, so the permissions added here
    // already let it be listed.
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The iteration yields what is below path_ but not path_ itself.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path target = fs::path(path_) / relative;
  fs::create_directories(target.parent_path());
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through write, so this check covers both.
  if (!file) throw std::runtime_error("cannot write " + target.string());
}

void ScratchDir::MakeDir(const std::string& relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

void ScratchDir::WriteScript(const std::string& relative, const std::string& body) const {
  Write(relative, "#!/bin/sh\n" + body);
  fs::permissions(fs::path(path_) / relative, fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
}

bool ScratchDir::Exists(const std::string& relative) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(fs::path(path_) / relative, ignored));
}

std::string ScratchDir::Read(const std::string& relative) const {
  std::ifstream file(fs::path(path_) / relative, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + relative);
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes`, which is harmless: str() still returns an empty string.
  bytes << file.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> ScratchDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    // Directories get no entry of their own, so an empty one does not show in the map.
    if (entry.is_regular_file()) {
      std::string relative = fs::relative(entry.path(), path_).string();
      files[relative] = Read(relative);
    }
  }
  return files;
}

}  // namespace ravlo::testing
