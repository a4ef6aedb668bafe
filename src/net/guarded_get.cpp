#include "net/guarded_get.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "net/following_reply.h"
#include "net/loopback_host.h"

namespace korvane::net {

namespace {

// "30 minutes", "1.5 s".
QString durationText(std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    if (ms % 60000 == 0)
        return ms == 60000 ? QStringLiteral("1 minute")
                           : QStringLiteral("%1 minutes").arg(ms / 60000);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0);
}

// Watches one reply; a child of it, so it goes with it.
class ReplyGuard : public QObject {
public:
    ReplyGuard(QNetworkReply* reply, const FetchLimits& limits)
        : QObject(reply), m_reply(reply), m_limits(limits), m_origin(reply->url()) {
        setObjectName(QStringLiteral("korvaneReplyGuard"));
        if (limits.maxBodyBytes > 0) reply->setReadBufferSize(limits.maxBodyBytes + 1);
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, [this] {
            stop(Stop::Silence, QStringLiteral("the server sent nothing for %1 s")
                                    .arg(double(m_limits.silence.count()) / 1000.0));
        });
        m_silence.start(limits.silence);
        if (limits.total.count() > 0) {
            m_deadline.setSingleShot(true);
            connect(&m_deadline, &QTimer::timeout, this, [this] {
                stop(Stop::Deadline, QStringLiteral("the transfer took longer than %1")
                                         .arg(durationText(m_limits.total)));
            });
            m_deadline.start(limits.total);
        }
        connect(reply, &QNetworkReply::redirected, this, &ReplyGuard::onRedirected);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::onData);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyGuard::onData);
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { m_silence.start(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_silence.stop();
            m_deadline.stop();
            collect();
        });
    }

    Stop stopped() const { return m_stop; }
    const QString& reason() const { return m_reason; }
    const QByteArray& body() const { return m_body; }

private:
    void onRedirected(const QUrl& target) {
        if (++m_redirects > m_limits.maxRedirects)
            return stop(Stop::TooManyRedirects,
                        QStringLiteral("too many redirects (more than %1); the address "
                                       "may lead round in a loop")
                            .arg(m_limits.maxRedirects));
        const QUrl url = m_reply->url().resolved(target);
        const bool downgrade =
            m_origin.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (!isHttpsOrLoopback(url) || downgrade)
            return stop(Stop::Redirect,
                        QStringLiteral("the server redirected to %1, which is not an HTTPS address")
                            .arg(url.toDisplayString()));
        m_silence.start();
        emit m_reply->redirectAllowed();
    }

    void onData() {
        m_silence.start();
        collect();
    }

    void collect() {
        // Without a positive limit nothing is taken from the reply: the bytes stay there for the
        // caller, and guardedBody is empty.
        if (m_limits.maxBodyBytes <= 0 || m_stop != Stop::None || !m_reply->isOpen()) return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // With a limit of 10 and 8 bytes held, up to 3 more are read: 10 in total pass, 11 prove
        // the body too large. A declared length over the limit skips reading altogether.
        if (!length.isValid() || length.toLongLong() <= m_limits.maxBodyBytes)
            m_body.append(m_reply->read(m_limits.maxBodyBytes + 1 - m_body.size()));
        if (m_body.size() > m_limits.maxBodyBytes ||
            (length.isValid() && length.toLongLong() > m_limits.maxBodyBytes)) {
            m_body.clear();
            stop(Stop::TooLarge,
                 QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBodyBytes));
        }
    }

    void stop(Stop why, const QString& reason) {
        if (m_stop != Stop::None) return;
        m_stop = why;
        m_reason = reason;
        m_silence.stop();
        m_deadline.stop();
        if (m_reply->isRunning()) m_reply->abort();
    }

    QNetworkReply* m_reply;
    FetchLimits m_limits;
    QUrl m_origin;
    QTimer m_silence;
    QTimer m_deadline;
    int m_redirects = 0;
    Stop m_stop = Stop::None;
    QString m_reason;
    QByteArray m_body;
};

const ReplyGuard* guardOf(const QNetworkReply* reply) {
    // The guard has no meta-object of its own: found by its name.
    const QObject* child = reply ? reply->findChild<QObject*>(QStringLiteral("korvaneReplyGuard"),
                                                              Qt::FindDirectChildrenOnly)
                                 : nullptr;
    // The cast relies on the name alone, so no other direct child of a reply may carry it.
    return static_cast<const ReplyGuard*>(child);
}

}  // namespace

bool isHttpsOrLoopback(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    return isLoopbackHost(url.host());
}

QNetworkReply* guardedGet(QNetworkAccessManager& network, const QNetworkRequest& request,
                          const FetchLimits& limits) {
    // Every hop is checked and counted by the guard before it is followed.
    QNetworkReply* reply = new FollowingReply(network, request);
    new ReplyGuard(reply, limits);
    return reply;
}

Stop guardStop(const QNetworkReply* reply) {
    const auto* guard = guardOf(reply);
    return guard ? guard->stopped() : Stop::None;
}

QString guardReason(const QNetworkReply* reply) {
    const auto* guard = guardOf(reply);
    return guard ? guard->reason() : QString();
}

// Bytes that arrived before a silence stop are still returned, so check guardStop and the reply's
// error before treating the body as whole.
QByteArray guardedBody(const QNetworkReply* reply) {
    const auto* guard = guardOf(reply);
    return guard ? guard->body() : QByteArray();
}

}  // namespace korvane::net
