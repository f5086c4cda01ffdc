// Writing to a descriptor on the host, and reading from one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace ravlo {

// Writes every byte, retrying interrupted and partial writes, and waiting where a non-blocking
// descriptor is full (EAGAIN). Returns 0, or the errno of the refusal (a write that takes
// nothing counts as a full disk, ENOSPC).
int WriteAllBytes(int fd, std::string_view bytes);

// What a read gave: the bytes read (0 at the end of the file), or the errno of the refusal.
struct ReadResult {
  std::size_t bytes = 0;
  int error = 0;
};

// Reads up to `capacity` bytes from file offset `offset` of `fd`, retrying interrupted reads.
// The descriptor's own offset does not move, so that two threads may read one file at once.
ReadResult ReadBytesAt(int fd, char* into, std::size_t capacity, off_t offset);

// The size of the file `fd` when it is a regular file; nullopt for anything else (a pipe, a
// device) or when the system cannot tell.
std::optional<off_t> RegularFileSize(int fd);

}  // namespace ravlo
