#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kelmora {

// Reads a speaker reply into a flat map: element local name → trimmed text directly inside the
// first element of that name to end. Every element is recorded, wrappers included, usually
// with empty text. One object per reply; any thread, one at a time.
class XMLFields {
public:
    using Fields = std::map<std::string, std::string>;

    // Parses at once; throws SonosError invalidXmlReply when the reply is
    // not well-formed.
    explicit XMLFields(std::string_view data);

    const Fields& fields() const { return fields_; }
    Fields take() && { return std::move(fields_); }

private:
    Fields fields_;
};

}  // namespace kelmora
