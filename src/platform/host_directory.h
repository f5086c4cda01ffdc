// Reading a directory's entry names.
#pragma once

#include <string>
#include <string_view>

namespace ravlo {

// How reading a directory ended: the errno of the open (nothing was read) or of a read (the
// entries before it were given), 0 for none.
struct DirectoryRead {
  int openError = 0;
  int readError = 0;
};

// Calls `take` with the name of every entry of the directory `path`, "." and ".." included, in
// the order the system gives them. Reads with getdents64 into a buffer of its own: no
// allocation, and not the status look-up that opendir makes of every directory it opens.
template <typename Take>
DirectoryRead ForEachDirectoryEntry(const std::string& path, Take&& take);

// The same, with the entries handed to a plain function (the template's body).
using EntryTaker = void (*)(void* context, std::string_view name);
DirectoryRead ReadDirectoryEntries(const std::string& path, EntryTaker take, void* context);

template <typename Take>
DirectoryRead ForEachDirectoryEntry(const std::string& path, Take&& take) {
  return ReadDirectoryEntries(
      path, [](void* context, std::string_view name) { (*static_cast<Take*>(context))(name); },
      &take);
}

}  // namespace ravlo
