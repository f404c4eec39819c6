#pragma once
// The TCP ports a site uses when KUVLOCAL.INI names none (section [IP]): the engine's link to the
// serial line gateway ("IntPort") and its open interface ("OIPort").

namespace KuvPort {
constexpr int kGatewayLink = 8131;
constexpr int kOpenInterface = 8132;
} // namespace KuvPort
