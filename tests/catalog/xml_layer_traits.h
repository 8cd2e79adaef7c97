#pragma once

namespace vkt::test {

// Where the XML layers of the platforms legitimately differ. The Windows layer is tested
// under wine, whose msxml3 neither validates against a DTD nor words its parse errors
// (every reason is "error").
bool xmlLayerValidatesAgainstDtd();
// Reason texts are worded by libxml2 (POSIX); elsewhere only their presence is checked.
bool xmlLayerIsLibxml2();

// On Windows the XML layer initialises COM, whose apartment window makes wine start its
// desktop process for the session if none runs yet; that process keeps the standard handles
// of whoever started it, so a child's output pipe would never close. Called before the first
// child runs, this makes the test process itself the one that starts it. Nothing elsewhere.
void startTheDesktopBeforeChildProcesses();

}  // namespace vkt::test
