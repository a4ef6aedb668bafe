#include "net/following_reply.h"

#include <QNetworkAccessManager>

namespace korvane::net {

FollowingReply::FollowingReply(QNetworkAccessManager& network, const QNetworkRequest& request)
    : QNetworkReply(&network), m_network(network), m_request(request) {
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::ManualRedirectPolicy);
    setRequest(request);
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(this, &QNetworkReply::redirectAllowed, this, [this] { m_allowed = true; });
    startHop(request.url());
}

FollowingReply::~FollowingReply() { delete m_hop.data(); }

void FollowingReply::startHop(const QUrl& url) {
    setUrl(url);
    m_request.setUrl(url);
    QNetworkReply* hop = m_network.get(m_request);
    // Not a child of the manager, nor of this reply: the manager deletes
    // every reply among its children, and children's children too, so a hop
    // there would be deleted twice. This reply deletes it.
    hop->setParent(nullptr);
    if (m_readBufferSize > 0) hop->setReadBufferSize(m_readBufferSize);
    m_hop = hop;
    connect(hop, &QNetworkReply::metaDataChanged, this, &FollowingReply::onMetaData);
    connect(hop, &QNetworkReply::readyRead, this, &FollowingReply::onReadyRead);
    connect(hop, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!isHop()) emit downloadProgress(received, total);
    });
    connect(hop, &QNetworkReply::finished, this, &FollowingReply::onHopFinished);
}

bool FollowingReply::isHop() const {
    if (!m_hop) return false;
    const int status = m_hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status <= 399 && m_hop->hasRawHeader("Location");
}

void FollowingReply::onMetaData() {
    if (!m_hop || isHop()) return;
    for (const auto attribute :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute})
        setAttribute(attribute, m_hop->attribute(attribute));
    for (const auto& [name, value] : m_hop->rawHeaderPairs()) setRawHeader(name, value);
    emit metaDataChanged();
}

void FollowingReply::onReadyRead() {
    if (!m_hop) return;
    if (isHop()) {
        m_hop->readAll();  // a redirect's own page
        return;
    }
    emit readyRead();
}

void FollowingReply::onHopFinished() {
    QNetworkReply* hop = m_hop;
    if (!hop || isFinished()) return;
    if (isHop() && hop->error() == QNetworkReply::NoError) {
        const QUrl target = hop->url().resolved(QUrl::fromEncoded(hop->rawHeader("Location")));
        m_hop = nullptr;
        hop->deleteLater();
        m_allowed = false;
        emit redirected(target);
        if (isFinished()) return;  // aborted by a slot of redirected()
        if (m_allowed) return startHop(target);
        return finishWith(
            QNetworkReply::InsecureRedirectError,
            QStringLiteral("the redirect to %1 was not followed").arg(target.toDisplayString()));
    }
    finishWith(hop->error(), hop->errorString());
}

void FollowingReply::finishWith(QNetworkReply::NetworkError error, const QString& text) {
    if (isFinished()) return;
    if (error != QNetworkReply::NoError) setError(error, text);
    setFinished(true);
    if (error != QNetworkReply::NoError) emit errorOccurred(error);
    emit finished();
}

void FollowingReply::abort() {
    if (isFinished()) return;
    if (QNetworkReply* hop = m_hop) {
        disconnect(hop, nullptr, this, nullptr);
        hop->abort();
    }
    finishWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void FollowingReply::setReadBufferSize(qint64 size) {
    m_readBufferSize = size;
    QNetworkReply::setReadBufferSize(size);
    if (m_hop) m_hop->setReadBufferSize(size);
}

qint64 FollowingReply::bytesAvailable() const {
    const qint64 hop = m_hop && !isHop() ? m_hop->bytesAvailable() : 0;
    return QNetworkReply::bytesAvailable() + hop;
}

qint64 FollowingReply::readData(char* data, qint64 maxSize) {
    if (!m_hop || isHop()) return isFinished() ? -1 : 0;
    const qint64 read = m_hop->read(data, maxSize);
    if (read <= 0 && isFinished()) return -1;
    return std::max<qint64>(read, 0);
}

}  // namespace korvane::net
