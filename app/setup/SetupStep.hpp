#pragma once

namespace kelmora {

// The steps of the setup assistant, in their order (steps compare by it).
enum class SetupStep { welcome, speaker, audio };

}  // namespace kelmora
