/*
 * Hands out shared byte blocks, scanning round-robin for one only the pool still references.
 */
#include "dispatch/BlockPool.hpp"

namespace kelmora {

BlockPool::Block BlockPool::take() {
    for (std::size_t tried = 0; tried < blocks_.size(); ++tried) {
        Block& block = blocks_[(next_ + tried) % blocks_.size()];
        if (block.use_count() != 1) continue;
        // With 4 blocks, next_ 3 and tried 2, block 1 is taken and next_ becomes 2.
        next_ = (next_ + tried + 1) % blocks_.size();
        block->clear();
        return block;
    }
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    // Once kept_ blocks are stored, the new one is freed with its last holder.
    if (blocks_.size() < kept_) blocks_.push_back(block);
    return block;
}

}  // namespace kelmora
