/*
 * Constant answers keep the line writer on its flushing, turn-taking path.
 */
#include "platform/c_stream.h"

namespace vkt::platform {

bool hasPendingOutput(std::FILE*) { return true; }

bool singleThreaded() { return false; }

}  // namespace vkt::platform
