/*
 * Answers yes to both trait questions, for builds that link libxml2.
 */
#include "xml_layer_traits.h"

namespace vkt::test {

bool xmlLayerValidatesAgainstDtd() { return true; }
bool xmlLayerIsLibxml2() { return true; }

}  // namespace vkt::test
