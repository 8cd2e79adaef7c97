/*
 * Answers no to both trait questions, for the Windows XML layer.
 */
#include "xml_layer_traits.h"

namespace vkt::test {

bool xmlLayerValidatesAgainstDtd() { return false; }
bool xmlLayerIsLibxml2() { return false; }

}  // namespace vkt::test
