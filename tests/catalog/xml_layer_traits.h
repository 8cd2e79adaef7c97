#pragma once

namespace vkt::test {

// Where the XML layers of the platforms legitimately differ. The Windows layer is tested
// under wine, whose msxml3 neither validates against a DTD nor words its parse errors
// (every reason is "error").
bool xmlLayerValidatesAgainstDtd();
// Reason texts are worded by libxml2 (POSIX); elsewhere only their presence is checked.
bool xmlLayerIsLibxml2();

}  // namespace vkt::test
