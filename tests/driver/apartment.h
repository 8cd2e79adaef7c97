#pragma once

#include <functional>

// Makes the call on a thread of its own that has entered the multithreaded COM apartment, as
// a test that uses WMI does, and waits for it; where there is no COM, on a plain thread. Ends
// the driver with 121 when the thread cannot enter the apartment.
void callInMultithreadedApartment(const std::function<void()>& call);
