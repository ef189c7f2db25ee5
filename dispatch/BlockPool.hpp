#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelmora {

// Byte blocks for data handed to several connections at once. A block returns to the pool as
// soon as nobody else holds it, with its capacity, so steady streaming allocates nothing.
//
// Threads: one queue; the blocks are released only there.
class BlockPool {
public:
    using Block = std::shared_ptr<std::vector<std::uint8_t>>;

    // Keeps at most `kept` blocks; beyond that a block is made for one use.
    explicit BlockPool(std::size_t kept = 32) : kept_(kept) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // An empty block that nobody else holds.
    Block take();

private:
    std::vector<Block> blocks_;
    std::size_t kept_;
    std::size_t next_ = 0;
};

}  // namespace kelmora
