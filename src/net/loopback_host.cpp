/*
 * Decides by spelling alone, with no name lookup, whether a host or a host:port value means this
 * machine.
 */
#include "net/loopback_host.h"

namespace korvane::net {

bool isLoopbackHost(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

bool isLoopbackHostPort(const QString& value) {
    // Splitting at the last colon turns "[::1]:8080" into "[::1]" and "8080"; a bare "::1" leaves
    // ":" as the host and is refused.
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon < 0) return false;
    QString host = value.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        if (host != QLatin1String("::1")) return false;
    } else if (host == QLatin1String("::1") || !isLoopbackHost(host)) {
        return false;  // an IPv6 address needs its brackets
    }
    const QStringView port = QStringView(value).mid(colon + 1);
    // At most five digits keep toInt() from overflowing; 99999 still parses and then fails the
    // range check.
    if (port.isEmpty() || port.size() > 5) return false;
    for (const QChar c : port)
        if (c < u'0' || c > u'9') return false;
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

QString loopbackHostPortRule() {
    return QStringLiteral(
        "host:port on this machine, the host written as localhost, 127.0.0.1 "
        "or [::1]");
}

}  // namespace korvane::net
