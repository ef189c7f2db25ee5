#pragma once

#include <asio.hpp>

#include <system_error>

namespace kelmora {

// Asio reports operating-system errors in a category of its own that does not compare equal
// to std::errc values; this turns them into std::system_category errors, so that callers can
// test `error == std::errc::address_in_use`. Other errors pass unchanged. Any thread.
inline std::error_code plainError(std::error_code error) {
    if (error.category() == asio::error::get_system_category()) return {error.value(), std::system_category()};
    return error;
}

}  // namespace kelmora
