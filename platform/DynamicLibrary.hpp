#pragma once

#include <string>

namespace kelmora {

// A shared library loaded with immediate binding and local symbol visibility, unloaded when the
// object goes away. Loading and looking up may happen on any thread; one object is used by one
// thread at a time, or only read once loaded.
class DynamicLibrary {
public:
    // Never throws for a library that cannot be loaded: the result is then not loaded and
    // loaderError() holds the loader's text (empty when the loader gave none).
    static DynamicLibrary load(const std::string& path);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    bool isLoaded() const noexcept { return handle_ != nullptr; }
    const std::string& loaderError() const noexcept { return loaderError_; }

    // The address of a symbol, or null when the library does not export it (or is not loaded).
    void* symbol(const char* name) const noexcept;

private:
    DynamicLibrary(void* handle, std::string loaderError) noexcept;
    void close() noexcept;

    void* handle_;  // owned: released with dlclose
    std::string loaderError_;
};

}  // namespace kelmora
