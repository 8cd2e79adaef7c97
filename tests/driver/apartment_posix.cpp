/*
 * Runs the call on a new thread and joins it before returning.
 */
#include "apartment.h"

#include <thread>

void callInMultithreadedApartment(const std::function<void()>& call) { std::thread(call).join(); }
