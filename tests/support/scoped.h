// Test support shared by the unit tests and the fuzz targets (no GoogleTest here): guards that
// put the working directory, an environment variable or a test switch back as it was, however
// the test leaves the scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace ravlo::testing {

// Runs `undo` when the scope ends: for the program's test switches (SetCommandRunnerForTesting,
// UseVectorScansForTesting, ...), which have no value of their own to save.
template <typename Undo>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Undo undo) : undo_(std::move(undo)) {}
  ~AtScopeEnd() { undo_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  Undo undo_;
};

// Makes `directory` the current directory until the guard goes. The directory before is held
// open, so that it is found again even when its path has changed meanwhile. `ok()` tells whether
// the change took place.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory)
      : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    changed_ = previous_ >= 0 && chdir(directory.c_str()) == 0;
  }
  ~ScopedWorkingDirectory() {
    if (previous_ < 0) return;
    if (changed_ && fchdir(previous_) != 0) std::abort();  // every later test would be off
    close(previous_);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
  bool ok() const { return changed_; }

 private:
  int previous_;
  bool changed_ = false;
};

// Keeps an environment variable as it was before the guard: set to its old value again, or
// unset when it was not set. The constructors set or unset it for the guard's life.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ScopedVariable(const char* name, const std::string& value) : ScopedVariable(name) {
    setenv(name_, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace ravlo::testing
