/*
 * Builds, prints and compares failure values whose causes form a chain of shared, constant
 * objects. Exceptions enter through of(), which sorts them by type; withCause() wraps one value in
 * another, and summary() and operator== follow the chain recursively to its end.
 */
#include "protocol/Failure.hpp"

#include "platform/HttpClient.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Cancelled.hpp"

#include <tuple>

namespace kelmora {

// Works on a copy, so the failure it is called on keeps its own cause; a cause the copy brought
// along is replaced.
Failure Failure::withCause(Failure inner) const {
    Failure outer = *this;
    outer.cause = std::make_shared<const Failure>(std::move(inner));
    return outer;
}

std::string Failure::summary() const {
    std::string text = "error kind " + std::to_string(static_cast<int>(kind));
    // Empty arguments are skipped, so host "h" alone adds just 'h', without saying which field it
    // came from.
    for (const auto* argument : {&action, &host, &code, &detail}) {
        if (!argument->empty()) text += " '" + *argument + "'";
    }
    if (kind == ErrorKind::system) text += " reason " + std::to_string(static_cast<int>(reason));
    if (cause) text += ": " + cause->summary();
    return text;
}

Failure Failure::of(const std::exception_ptr& error) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined. SonosError
        // derives from std::exception, so its handler has to come before the general one.
        std::rethrow_exception(error);
    } catch (const SonosError& failure) {
        return failure.failure();
    } catch (const HttpFailure& failure) {
        return {.kind = ErrorKind::system, .detail = failure.error().libraryText, .reason = failure.error().reason};
    } catch (const Cancelled&) {
        return {.kind = ErrorKind::cancelled};
    } catch (const std::exception& failure) {
        return {.kind = ErrorKind::unknown, .detail = failure.what()};
    } catch (...) {
        return {.kind = ErrorKind::unknown};
    }
}

bool operator==(const Failure& left, const Failure& right) {
    const auto fields = [](const Failure& failure) {
        return std::tie(failure.kind, failure.action, failure.host, failure.code, failure.detail, failure.reason,
                        failure.format);
    };
    if (fields(left) != fields(right)) return false;
    // Two missing causes are equal, one missing cause is a difference; past this line both can be
    // dereferenced.
    if (!left.cause || !right.cause) return !left.cause && !right.cause;
    return *left.cause == *right.cause;
}

}  // namespace kelmora
