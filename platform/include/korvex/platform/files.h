// Creating and removing the files of a run.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <sys/types.h>

namespace korvex::platform {

// Creates `path` (O_CREAT | O_EXCL | O_NOFOLLOW: never an existing file or a
// symbolic link) and writes all of `bytes` to it. A file that cannot be written
// whole is removed again. Throws std::system_error naming the path.
void WriteNewFile(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                  mode_t mode = 0600);

// Writes all of `bytes` to `fd`, retrying after signals; 0, or the errno that
// stopped the writing (ENOSPC for a write that made no progress).
int WriteAll(int fd, std::span<const unsigned char> bytes);

// True when the file system of `folder` is mounted noexec: programs and libraries
// written there cannot run.
bool FolderForbidsPrograms(const std::filesystem::path& folder) noexcept;

// The one line that tells the user why nothing could run from `folder`.
std::string NoexecLine(const std::filesystem::path& folder);

// Removes a file if there is one; never reports an error.
void RemoveQuietly(const std::filesystem::path& path) noexcept;

// The whole content of `path` read to its end (so files of /proc and /sys, which
// report size 0, read whole too), or nothing when it cannot be opened or read;
// then `error`, when given, says why.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code* error = nullptr);

}  // namespace korvex::platform
