/*
 * Rethrows the stored exception to read its text, so the pointer passed in must not be null.
 */
#include "session/ErrorDescription.hpp"

namespace kelmora {

std::string errorDescription(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unbekannter Fehler.";
    }
}

}  // namespace kelmora
