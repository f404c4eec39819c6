#pragma once
// One file descriptor held in reserve for the logs: a program that has run out of descriptors
// (a flood of clients, a leak) can still write why. The first call reserves it; a call whose open
// fails for want of a descriptor gives the reserve up for that open and takes it back afterwards,
// once the descriptor it got is closed again.

#include <functional>

namespace SpareDescriptor {

// Runs open (an open(2)-like call: a descriptor, or -1 with errno set); when it fails with EMFILE
// or ENFILE, runs it again with the reserve freed. The caller closes what it got with Close().
int Open(const std::function<int()> &open);
// Closes a descriptor got from Open() and takes the reserve back when it was given up.
void Close(int fd);

} // namespace SpareDescriptor
