#pragma once

namespace kelmora {

// libcurl's process-wide initialisation, done once before the first handle is made and never
// undone (curl_global_cleanup is not safe while other threads may still use the library).
// Any thread may call it.
void ensureCurlGlobalInit();

}  // namespace kelmora
