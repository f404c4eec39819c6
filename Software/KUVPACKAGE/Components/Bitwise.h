#pragma once
// Bit helpers on 32-bit words (weekly hour masks, option bits). The bit number is taken modulo 32.
#include <QtGlobal>

bool TestBit(quint32 value, quint8 n);
quint32 SetBit(quint32 value, quint8 n);
quint32 ClearBit(quint32 value, quint8 n);
