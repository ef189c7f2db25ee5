/*
 * Finds libFLAC on disk, loads it and fills in the encoder function pointers. The default
 * constructor picks a path from the bundled copy and the system directories, then delegates to the
 * constructor that loads it. That one resolves the functions one after another, and the first
 * failure ends construction with an error. Once built, the object serves as a table of callable
 * functions.
 */
#include "protocol/FLACLibrary.hpp"

#include "protocol/SonosError.hpp"

#include <filesystem>
#include <system_error>

namespace kelmora {

namespace {

bool fileExists(const std::string& path) {
    std::error_code error;
    // With the error_code overload a failed check, such as an unreadable directory, counts as
    // absent instead of throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace

FLACLibrary::Locations FLACLibrary::defaultLocations() {
    Locations locations;
    // The application is installed as <prefix>/bin/<program>; its own copy of libFLAC lives in
    // <prefix>/lib/kelmora.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // /opt/app/bin/program leads to /opt/app/lib/kelmora/libFLAC.so. If the link cannot be
        // read, `bundled` stays empty and choosePath() skips it.
        locations.bundled = (executable.parent_path().parent_path() / "lib" / "kelmora" / "libFLAC.so").string();
    }
    // FLAC 1.4 ships soname 12, FLAC 1.3 soname 8.
    for (const char* soname : {"libFLAC.so.12", "libFLAC.so.8"}) {
#ifdef KELMORA_MULTIARCH
        if (*KELMORA_MULTIARCH != '\0')
            locations.system.push_back(std::string("/usr/lib/") + KELMORA_MULTIARCH + "/" + soname);
#endif
        locations.system.push_back(std::string("/usr/lib64/") + soname);
        locations.system.push_back(std::string("/usr/lib/") + soname);
    }
    return locations;
}

std::string FLACLibrary::choosePath(const Locations& locations, const std::function<bool(const std::string&)>& exists) {
    if (!locations.bundled.empty() && exists(locations.bundled)) return locations.bundled;
    for (const std::string& path : locations.system) {
        if (exists(path)) return path;
    }
    return locations.system.empty() ? std::string() : locations.system.front();
}

FLACLibrary::FLACLibrary() : FLACLibrary(choosePath(defaultLocations(), fileExists)) {}

FLACLibrary::FLACLibrary(const std::string& path) : handle_(DynamicLibrary::load(path)) {
    if (!handle_.isLoaded()) {
        // The file is checked only after loading has failed, to tell a missing library from one
        // the loader refused.
        if (!fileExists(path)) throw SonosError(ErrorKind::flacNotInstalled);
        throw SonosError({.kind = ErrorKind::flacNotLoaded, .detail = handle_.loaderError()});
    }
    lookUp(create, "new");
    lookUp(destroy, "delete");
    lookUp(setChannels, "set_channels");
    lookUp(setBits, "set_bits_per_sample");
    lookUp(setRate, "set_sample_rate");
    lookUp(setCompression, "set_compression_level");
    lookUp(setBlockSize, "set_blocksize");
    lookUp(initialize, "init_stream");
    lookUp(process, "process_interleaved");
}

template <typename Function>
void FLACLibrary::lookUp(Function& function, const char* suffix) {
    // The suffix completes the exported name: "new" becomes FLAC__stream_encoder_new.
    void* address = handle_.symbol((std::string("FLAC__stream_encoder_") + suffix).c_str());
    // Throwing from the constructor releases handle_, which unloads the library.
    if (address == nullptr) throw SonosError({.kind = ErrorKind::flacSymbolMissing, .detail = suffix});
    // The cast checks nothing: the pointer type declared for the member must match libFLAC's real
    // signature, or calls through it are undefined.
    function = reinterpret_cast<Function>(address);
}

}  // namespace kelmora
