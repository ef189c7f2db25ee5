#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Runs `work` on a thread that has a network namespace of its own, after `ip` has set it up
// with `commands` (each the arguments of one `ip` call). Threads that `work` starts are inside
// the namespace too; the namespace, and everything in it, vanishes with the thread. Returns
// why that could not be done, if it could not; then `work` has not run.
std::optional<std::string> inPrivateNetwork(const std::vector<std::vector<std::string>>& commands,
                                            const std::function<void()>& work);

}  // namespace kelmora
