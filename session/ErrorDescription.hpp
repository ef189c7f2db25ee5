#pragma once

#include <exception>
#include <string>

namespace kelmora {

// The text the user sees for a failure: the German message of our own errors (SonosError,
// StreamServer::PortInUse) and the German description of foreign ones, which all travel as
// std::exception with that text. Any thread.
std::string errorDescription(const std::exception_ptr& failure);

}  // namespace kelmora
