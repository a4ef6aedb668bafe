#pragma once

#include <QNetworkRequest>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvane::net {

// Addresses the program fetches from: HTTPS anywhere, plain HTTP only to this
// machine (localhost, 127.0.0.0/8, ::1).
bool isHttpsOrLoopback(const QUrl& url);

struct FetchLimits {
    // The reply fails when the server sends nothing for this long.
    std::chrono::milliseconds silence{30000};
    // When above 0: the body is collected (guardedBody()) up to this many
    // bytes, Qt never buffers more, and a longer answer fails.
    qint64 maxBodyBytes = 0;
    // When above 0: the reply fails when it has not ended after this long.
    std::chrono::milliseconds total{0};
    // The reply fails at a redirect beyond this many.
    int maxRedirects = 5;
};

// Why a guarded reply was stopped by its guard.
enum class Stop { None, Redirect, TooManyRedirects, Silence, Deadline, TooLarge };

// Starts a GET whose every address, each redirect included, must pass
// isHttpsOrLoopback() (and never go from HTTPS to HTTP), within `limits`. The
// guard is connected to the reply's signals before the caller's, so it has
// read the body's last bytes when the caller's `finished` runs.
QNetworkReply* guardedGet(QNetworkAccessManager& network, const QNetworkRequest& request,
                          const FetchLimits& limits);

// What stopped the reply (None when nothing did), with the reason in words.
Stop guardStop(const QNetworkReply* reply);
QString guardReason(const QNetworkReply* reply);
// The body collected so far (FetchLimits::maxBodyBytes > 0).
QByteArray guardedBody(const QNetworkReply* reply);

}  // namespace korvane::net
