#include "korvex/platform/memory_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "korvex/platform/files.h"

namespace korvex::platform {

namespace {

[[noreturn]] void Refused(int error, const std::string& name)
{
    throw std::system_error(error, std::generic_category(), "cannot keep " + name + " in memory");
}

std::string DescriptorPath(pid_t pid, int fd)
{
    return "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
}

}  // namespace

MemoryFile::MemoryFile(const std::string& name, std::span<const unsigned char> bytes)
{
    const int writable = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (writable < 0) Refused(errno, name);
    int error = WriteAll(writable, bytes);
    if (error == 0 && fcntl(writable, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        error = errno;
    // exec refuses a file that is open for writing anywhere (ETXTBSY): keep a
    // read-only descriptor of the same file and close the writable one.
    if (error == 0) {
        fd_ = open(DescriptorPath(getpid(), writable).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) error = errno;
    }
    close(writable);
    if (error != 0) Refused(error, name);
    path_ = DescriptorPath(getpid(), fd_);
}

MemoryFile::~MemoryFile()
{
    if (fd_ >= 0) close(fd_);
}

}  // namespace korvex::platform
