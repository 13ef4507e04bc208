// Loading a shared library by path and finding its exports.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace korvex::platform {

class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library loaded with dlopen(RTLD_NOW | RTLD_LOCAL), unloaded on destruction.
class SharedLibrary {
public:
    SharedLibrary() = default;
    // Throws LibraryError with the loader's explanation.
    static SharedLibrary Open(const std::filesystem::path& path);

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;
    void Close() noexcept;

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Loads a system library so that it stays in the process for good (RTLD_NODELETE).
// Libraries that start threads of their own (the OpenMP runtime) must outlive every
// unload of the libraries that use them. Returns false if it cannot be loaded.
bool PinLibrary(const char* soname) noexcept;

}  // namespace korvex::platform
