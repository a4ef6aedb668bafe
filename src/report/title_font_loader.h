#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
template <typename T>
class QPromise;

namespace korvane::report {

// The stylesheet address used when the settings name none: the report title's
// typeface, extra-light weight.
QUrl defaultTitleFontUrl();

// The first TrueType font address in a font stylesheet, resolved against the
// stylesheet's own address; empty when there is none.
QUrl firstTrueTypeUrl(const QByteArray& css, const QUrl& stylesheetUrl);

// Fetches the report's title font once per run and holds it in memory. A
// failed fetch yields no bytes (the title is then set in Helvetica) and keeps
// nothing, so the next report tries again. Requests made while a fetch runs
// share it. Lives on the UI thread, owned by the application object.
class TitleFontLoader : public QObject {
    Q_OBJECT
public:
    static TitleFontLoader& instance();

    // The font's bytes, or empty bytes when it cannot be had.
    QFuture<QByteArray> titleFont();

    // For tests: the whole fetch's time limit, and dropping the held font.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void forgetFont();

    ~TitleFontLoader() override;

private:
    explicit TitleFontLoader(QObject* parent);
    void fetch(const QUrl& url, bool stylesheet);
    void onReply(QNetworkReply* reply, bool stylesheet);
    void finish(const QByteArray& font);

    QNetworkAccessManager* m_network;
    QTimer* m_deadline;
    QPointer<QNetworkReply> m_reply;
    // One promise per caller: a future takes a single continuation.
    std::vector<std::unique_ptr<QPromise<QByteArray>>> m_waiting;
    QByteArray m_font;
    std::chrono::milliseconds m_timeout{10000};
};

}  // namespace korvane::report
