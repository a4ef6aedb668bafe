/*
 * Plays back prepared HTTP responses on a loopback port. onNewConnection() gathers a request head,
 * records it under its path and passes the connection to answer(), which looks up the route.
 * Connection::start() then writes the response head, and sendNext() sends the body piece by piece,
 * with the delays, stall and framing the route asks for. Each connection carries one response and
 * is then closed. Progress comes from socket signals and timers, so the event loop has to run.
 */
#include "support/http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace korvane::testing {

HttpRoute HttpRoute::ok(QByteArray body, QByteArray contentType) {
    HttpRoute r;
    r.body = std::move(body);
    r.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    return r;
}

HttpRoute HttpRoute::json(QByteArray body, QByteArray charset) {
    QByteArray type = QByteArrayLiteral("application/json");
    // An empty charset leaves the parameter out; "utf-8" gives "application/json; charset=utf-8".
    if (!charset.isEmpty()) type += QByteArrayLiteral("; charset=") + charset;
    return ok(std::move(body), type);
}

HttpRoute HttpRoute::error(int status, QByteArray body) {
    HttpRoute r = ok(std::move(body), QByteArrayLiteral("text/plain"));
    r.status = status;
    return r;
}

namespace {
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}
}  // namespace

// One accepted socket: reads the request head, then plays out its route.
class HttpServer::Connection : public QObject {
public:
    Connection(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket) {
        // The socket is destroyed together with its connection, so one deleteLater() frees both.
        socket->setParent(this);
    }

    QTcpSocket* socket() const { return m_socket; }
    QByteArray buffer;
    bool answered = false;

    void start(const HttpRoute& route, const QString& path, HttpServer* server) {
        // A copy, so a later setRoute() does not change a response already being sent.
        m_route = route;
        m_path = path;
        m_server = server;
        const qsizetype size = route.body.size();
        const int n = std::max(1, route.pieces);
        // Cuts at size * i / n, so the pieces cover the body exactly: 10 bytes in 3 pieces are cut
        // at 3 and 6, giving 3, 3 and 4 bytes. With more pieces than bytes some are empty.
        for (int i = 0; i < n; ++i)
            m_pieces.append(route.body.mid(size * i / n, size * (i + 1) / n - size * i / n));

        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                          reasonPhrase(route.status) + "\r\n";
        for (const auto& [name, value] : route.headers) head += name + ": " + value + "\r\n";
        switch (route.framing) {
            case HttpRoute::Framing::ContentLength:
                head += "Content-Length: " + QByteArray::number(size) + "\r\n";
                break;
            case HttpRoute::Framing::CutShort:
                // Promises more than is sent: a body of 10 bytes with cutShortBy 5 declares 15,
                // and the connection closes after 10.
                head += "Content-Length: " + QByteArray::number(size + route.cutShortBy) + "\r\n";
                break;
            case HttpRoute::Framing::Chunked:
                head += "Transfer-Encoding: chunked\r\n";
                break;
            case HttpRoute::Framing::CloseDelimited:
                break;
        }
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        sendNext();
    }

    bool isStalled() const { return m_stalled; }

    void release() {
        if (!m_stalled) return;
        m_stalled = false;
        // m_next has not moved since the stall, so without this flag sendNext() would stall at the
        // same place again.
        m_stallDone = true;
        sendNext();
    }

private:
    void sendNext() {
        // The client may have hung up during a delay or a stall.
        if (m_socket->state() != QAbstractSocket::ConnectedState) return;
        // Tested before the end of the body, so a value equal to the number of pieces stalls after
        // the last byte but before the closing chunk or the disconnect. 0 stalls right after the
        // head, and a negative value never stalls.
        if (!m_stallDone && m_route.stallAfterPieces >= 0 && m_next == m_route.stallAfterPieces) {
            m_stalled = true;
            // Pushes out what was written so far. m_stalled is already set when the signal goes
            // out, so a directly connected slot may release the connection at once.
            m_socket->flush();
            emit m_server->stalled(m_path);
            return;
        }
        if (m_next >= m_pieces.size()) {
            if (m_route.framing == HttpRoute::Framing::Chunked) m_socket->write("0\r\n\r\n");
            // Closes only after the bytes still waiting in the socket have been written.
            m_socket->disconnectFromHost();
            return;
        }
        const QByteArray& piece = m_pieces[m_next++];
        if (m_route.framing == HttpRoute::Framing::Chunked) {
            // An empty chunk would end the body early.
            if (!piece.isEmpty())
                m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        } else {
            m_socket->write(piece);
        }
        m_socket->flush();
        // The timer is bound to this object, so a destroyed connection gets no late call. The
        // delay applies only between pieces, not after the last one.
        if (m_next < m_pieces.size() && m_route.pieceDelayMs > 0)
            QTimer::singleShot(m_route.pieceDelayMs, this, [this] { sendNext(); });
        else
            sendNext();
    }

    QTcpSocket* m_socket;
    HttpRoute m_route;
    QString m_path;
    HttpServer* m_server = nullptr;
    QList<QByteArray> m_pieces;
    int m_next = 0;
    bool m_stalled = false;
    bool m_stallDone = false;
};

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    // Port 0 lets the system choose a free port, which url() then puts into its address.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HttpServer::~HttpServer() {
    // abort() drops unsent data. The disconnected signal only schedules deletion, so the
    // connections stay valid during the loop.
    for (const auto& c : std::as_const(m_connections))
        if (c) c->socket()->abort();
}

QUrl HttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpServer::setRoute(const QString& path, HttpRoute route) {
    m_routes.insert(path, std::move(route));
}

void HttpServer::releaseStalled() {
    for (const auto& c : std::as_const(m_connections))
        if (c) c->release();
}

int HttpServer::stalledCount() const {
    int n = 0;
    for (const auto& c : m_connections)
        if (c && c->isStalled()) ++n;
    return n;
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* connection = new Connection(socket, this);
        // Clears the entries of connections that have ended, so the list does not grow with each
        // request.
        m_connections.removeAll(nullptr);
        m_connections.append(connection);
        connect(socket, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] {
            if (connection->answered) {
                connection->socket()->readAll();
                return;
            }
            connection->buffer += connection->socket()->readAll();
            const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
            // The head may arrive in several reads; the buffer keeps the parts until the blank
            // line is there.
            if (end < 0) return;
            connection->answered = true;
            const QByteArray head = connection->buffer.left(end);
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            QString path =
                requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
            // Routes and counts ignore the query: "/a?x=1" is answered by the route "/a". The
            // stored head still contains it.
            if (const qsizetype q = path.indexOf(QLatin1Char('?')); q >= 0) path.truncate(q);
            m_requests[path] += 1;
            m_heads[path] = head;
            // Emitted after recording and before the route lookup, so a directly connected slot
            // sees this request counted and can still set its route.
            emit requestReceived(path);
            answer(connection, path);
        });
    }
}

void HttpServer::answer(Connection* connection, const QString& path) {
    const auto it = m_routes.constFind(path);
    // A path without a route gets a 404.
    connection->start(it != m_routes.cend() ? *it : HttpRoute::error(404, "Not Found"), path, this);
}

}  // namespace korvane::testing
