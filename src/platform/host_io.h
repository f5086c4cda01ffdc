// Writing to a descriptor on the host (reading files is host_files.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace ravlo {

// Writes every byte, retrying interrupted and partial writes, and waiting where a non-blocking
// descriptor is full (EAGAIN). Returns 0, or the errno of the refusal (a write that takes
// nothing counts as a full disk, ENOSPC).
int WriteAllBytes(int fd, std::string_view bytes);

}  // namespace ravlo
