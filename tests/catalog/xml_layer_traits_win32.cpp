#include "xml_layer_traits.h"

#include "platform/windows_include.h"

namespace vkt::test {

bool xmlLayerValidatesAgainstDtd() { return false; }
bool xmlLayerIsLibxml2() { return false; }

void startTheDesktopBeforeChildProcesses() { GetDesktopWindow(); }

}  // namespace vkt::test
