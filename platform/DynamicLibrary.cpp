/*
 * Wraps dlopen, dlsym and dlclose: load() yields an object holding either a handle or the loader's
 * error text, and close() serves both the destructor and move assignment.
 */
#include "platform/DynamicLibrary.hpp"

#include <dlfcn.h>

#include <utility>

namespace kelmora {

DynamicLibrary DynamicLibrary::load(const std::string& path) {
    dlerror();  // a stale error of an earlier call must not be reported for this one
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // instead of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) return DynamicLibrary(handle, {});
    const char* text = dlerror();
    // dlerror() may return null, from which a std::string must not be built.
    return DynamicLibrary(nullptr, text != nullptr ? text : "");
}

DynamicLibrary::DynamicLibrary(void* handle, std::string loaderError) noexcept
    : handle_(handle), loaderError_(std::move(loaderError)) {}

DynamicLibrary::~DynamicLibrary() {
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), loaderError_(std::move(other.loaderError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        loaderError_ = std::move(other.loaderError_);
    }
    return *this;
}

void* DynamicLibrary::symbol(const char* name) const noexcept {
    // With glibc a null handle equals RTLD_DEFAULT, so dlsym would search the whole process
    // instead of finding nothing.
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void DynamicLibrary::close() noexcept {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace kelmora
