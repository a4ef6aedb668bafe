#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <utility>

namespace korvane::testing {

// One canned answer of the test HTTP server.
struct HttpRoute {
    enum class Framing {
        ContentLength,   // Content-Length: the body's size
        CloseDelimited,  // no length; the body ends when the connection closes
        Chunked,         // Transfer-Encoding: chunked, one chunk per piece
        CutShort,        // Content-Length larger than the body sent, then close
    };

    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;  // e.g. {"Content-Type", "text/plain"}
    Framing framing = Framing::ContentLength;
    qint64 cutShortBy = 1;  // CutShort: announced length minus bytes sent
    int pieces = 1;         // the body goes out in this many near-equal pieces
    int pieceDelayMs = 0;   // pause before every piece after the first
    // Stop after sending this many pieces and keep the connection open until
    // releaseStalled() (-1: never stall). Lets a test act mid-transfer.
    int stallAfterPieces = -1;

    // Shorthands for the common answers.
    static HttpRoute ok(QByteArray body, QByteArray contentType = "application/octet-stream");
    static HttpRoute json(QByteArray body, QByteArray charset = "utf-8");
    static HttpRoute error(int status, QByteArray body = {});
};

// A small HTTP/1.1 server on 127.0.0.1 with a free port, for tests. Every
// answer closes its connection. Unknown paths get 404. Routes match on the
// path alone (the query is ignored).
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;

    void setRoute(const QString& path, HttpRoute route);
    int requestCount(const QString& path) const { return m_requests.value(path); }
    // The raw request head (request line and headers) of the latest request to `path`.
    QByteArray lastRequestHead(const QString& path) const { return m_heads.value(path); }

    // Sends the rest of every stalled answer.
    void releaseStalled();
    int stalledCount() const;

signals:
    void requestReceived(const QString& path);
    // A stalled answer has sent its first pieces and waits.
    void stalled(const QString& path);

private:
    class Connection;
    void onNewConnection();
    void answer(Connection* connection, const QString& path);

    QTcpServer m_server;
    QHash<QString, HttpRoute> m_routes;
    QHash<QString, int> m_requests;
    QHash<QString, QByteArray> m_heads;
    QList<QPointer<Connection>> m_connections;
};

}  // namespace korvane::testing
