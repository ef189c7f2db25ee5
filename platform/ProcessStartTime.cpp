#include "platform/ProcessStartTime.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace kelmora {

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks and parentheses; the fields after its
    // last ')' start with field 3.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::size_t position = nameEnd + 1;
    for (int field = 3; field < 22; ++field) {
        position = stat.find(' ', position + 1);
        if (position == std::string::npos) return std::nullopt;
    }
    const char* begin = stat.data() + position + 1;
    const char* end = stat.data() + stat.size();
    std::uint64_t ticks = 0;
    const auto [parsedTo, error] = std::from_chars(begin, end, ticks);
    if (error != std::errc() || parsedTo == begin) return std::nullopt;
    return ticks;
}

}  // namespace kelmora
