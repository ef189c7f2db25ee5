// Any bytes as a speaker reply: XMLFields either fills its map or throws SonosError.
#include "protocol/SonosError.hpp"
#include "protocol/XMLFields.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const kelmora::XMLFields fields(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& [name, text] : fields.fields()) {
            if (name.empty() && !text.empty()) __builtin_trap();
        }
    } catch (const kelmora::SonosError&) {
    }
    return 0;
}
