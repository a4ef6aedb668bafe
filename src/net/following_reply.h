#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

class QNetworkAccessManager;

namespace korvane::net {

// A GET that follows redirects itself, one request per hop, and reads as one
// reply: Qt's own following gives, after a second hop, a reply with status
// 100, no error and no body. Before each hop it emits redirected() with the
// absolute target, and follows only once redirectAllowed() is emitted in
// answer (at once, from a slot of redirected()); otherwise it waits, and an
// abort() ends it. Status, headers, body and error are those of the last hop.
class FollowingReply : public QNetworkReply {
public:
    FollowingReply(QNetworkAccessManager& network, const QNetworkRequest& request);
    ~FollowingReply() override;

    void abort() override;
    void setReadBufferSize(qint64 size) override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void startHop(const QUrl& url);
    bool isHop() const;
    void onMetaData();
    void onReadyRead();
    void onHopFinished();
    void finishWith(QNetworkReply::NetworkError error, const QString& text);

    QNetworkAccessManager& m_network;
    QNetworkRequest m_request;
    QPointer<QNetworkReply> m_hop;
    qint64 m_readBufferSize = 0;
    bool m_allowed = false;
};

}  // namespace korvane::net
