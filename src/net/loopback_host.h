#pragma once

#include <QString>

namespace korvane::net {

// This machine, for a plain-text connection: "localhost" (in any case),
// "127.0.0.1" or "::1", written so. Other spellings that may also mean this
// machine (127.1, 2130706433, ::ffff:127.0.0.1, 0:0::1) are refused: a
// resolver may read them otherwise, and every check must agree on one rule.
// IPv6's loopback is kept: it never leaves the machine, and a server may
// listen there only; like the port, it must be where the server listens.
bool isLoopbackHost(const QString& host);

// "host:port" with a loopback host as above ("[::1]:port" for IPv6) and a
// port from 1 to 65535 written in digits.
bool isLoopbackHostPort(const QString& value);

// What isLoopbackHostPort() accepts, for the messages that refuse a value.
QString loopbackHostPortRule();

}  // namespace korvane::net
