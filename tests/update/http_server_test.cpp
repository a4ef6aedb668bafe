#include "support/http_server.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using korvane::testing::HttpRoute;
using korvane::testing::HttpServer;

namespace {
// The body QNetworkAccessManager receives for a route, and whether it saw an error.
std::pair<QByteArray, QNetworkReply::NetworkError> fetch(HttpServer& server, const QString& path) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(server.url(path)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(5000));
    const auto result = std::pair{reply->readAll(), reply->error()};
    reply->deleteLater();
    return result;
}
}  // namespace

// The fixture itself: each framing delivers the body (or fails) the way a
// real server would, so the update tests can trust it.
TEST(HttpServerFixture, FramingsReachTheClient) {
    HttpServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray body(3000, 'x');
    const std::pair<HttpRoute::Framing, bool> cases[] = {
        {HttpRoute::Framing::ContentLength, true},
        {HttpRoute::Framing::CloseDelimited, true},
        {HttpRoute::Framing::Chunked, true},
        {HttpRoute::Framing::CutShort, false},
    };
    int i = 0;
    for (const auto& [framing, complete] : cases) {
        HttpRoute route = HttpRoute::ok(body);
        route.framing = framing;
        route.pieces = 3;
        route.pieceDelayMs = 5;
        const QString path = QStringLiteral("/f%1").arg(i++);
        server.setRoute(path, route);
        const auto [got, error] = fetch(server, path);
        if (complete) {
            EXPECT_EQ(error, QNetworkReply::NoError) << path.toStdString();
            EXPECT_EQ(got, body) << path.toStdString();
        } else {
            EXPECT_NE(error, QNetworkReply::NoError) << path.toStdString();
        }
        EXPECT_EQ(server.requestCount(path), 1);
    }
    EXPECT_EQ(fetch(server, QStringLiteral("/missing")).second,
              QNetworkReply::ContentNotFoundError);
}
