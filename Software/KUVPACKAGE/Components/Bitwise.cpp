/*
 * Tests, sets or clears one bit of a 32-bit word; Mask wraps n, so 33 means bit 1.
 */
#include "Bitwise.h"

namespace {

quint32 Mask(quint8 n) { return quint32(1) << (n % 32); }

} // namespace

bool TestBit(quint32 value, quint8 n) { return (value & Mask(n)) != 0; }

quint32 SetBit(quint32 value, quint8 n) { return value | Mask(n); }

quint32 ClearBit(quint32 value, quint8 n) { return value & ~Mask(n); }
