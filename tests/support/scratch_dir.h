// Test support without GoogleTest or the program: a scratch directory that the unit tests of
// every layer, the host layer's included, and the end-to-end tests make their files in.
#pragma once

#include <map>
#include <string>

namespace ravlo::testing {

// A fresh directory under TMPDIR, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  // The same under `parent` instead of TMPDIR.
  explicit ScratchDir(const std::string& parent);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of a file inside, relative names only ("data/NETWORKS.LST").
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes the bytes exactly, creating parent directories.
  void Write(const std::string& relative, const std::string& bytes) const;
  void MakeDir(const std::string& relative) const;
  // Writes an executable /bin/sh script.
  void WriteScript(const std::string& relative, const std::string& body) const;
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  // Every regular file below the directory with its contents, for before/after comparisons.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string path_;
};

}  // namespace ravlo::testing
