/*
 * Owns a dlopen handle that moves but never copies. Open binds all symbols immediately and keeps
 * them local, throwing LibraryError with the loader's message on failure. The handle is closed
 * once, on destruction, move-assignment or Close. PinLibrary loads a library so it stays mapped
 * for the rest of the process.
 */
#include "korvex/platform/shared_library.h"

#include <utility>

#include <dlfcn.h>

namespace korvex::platform {

SharedLibrary SharedLibrary::Open(const std::filesystem::path& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw LibraryError(why != nullptr ? why : "cannot load " + path.string());
    }
    return SharedLibrary(handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() { Close(); }

void* SharedLibrary::Symbol(const char* name) const
{
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::Close() noexcept
{
    // The handle is nulled before dlclose, so a second Close does nothing.
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

bool PinLibrary(const char* soname) noexcept
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NODELETE);
    if (handle == nullptr) return false;
    // RTLD_NODELETE keeps the library mapped after this dlclose.
    dlclose(handle);
    return true;
}

}  // namespace korvex::platform
