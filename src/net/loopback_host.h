#pragma once

#include <QString>

namespace korvane::net {

// True for "localhost" (in any case) and for an IPv4 or IPv6 address of this
// machine's loopback range (127.0.0.0/8, ::1), in any form Qt reads.
bool isLoopbackHost(const QString& host);

}  // namespace korvane::net
