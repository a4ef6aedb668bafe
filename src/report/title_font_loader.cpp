/*
 * Gets the report's title font over the network and shares the result among its callers.
 * titleFont() answers from memory or queues a promise; the first promise in the queue starts a
 * fetch, which goes through a stylesheet unless the address is already that of a .ttf file.
 * onReply() either follows the stylesheet to the font or ends the fetch, and finish() settles the
 * waiting promises. A non-empty m_waiting is the sign that a fetch is running.
 */
#include "report/title_font_loader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include "core/app_settings.h"
#include "net/guarded_get.h"
#include "report/truetype_check.h"

namespace korvane::report {

QUrl defaultTitleFontUrl() {
    return QUrl(QStringLiteral("https://fonts.googleapis.com/css2?family=Nunito:wght@200"));
}

namespace {

// Fonts are a few hundred KiB; nothing larger reaches the PDF writer.
constexpr qint64 kFontLimitBytes = 10 * 1024 * 1024;

bool endsInTtf(const QUrl& url) {
    return url.path().endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive);
}

}  // namespace

// Group 2 holds the address and group 4 the format hint; a hint outranks the file name. With
// "url(a.woff2) format('woff2'), url(a.ttf)" the first entry fails on its hint, and the second,
// having none, passes on its ending.
QUrl firstTrueTypeUrl(const QByteArray& css, const QUrl& stylesheetUrl) {
    // url(<address>) with optional quotes, then an optional format(...) hint.
    static const QRegularExpression source(
        QStringLiteral(
            R"re(url\(\s*(['"]?)([^'")]+)\1\s*\)(\s*format\(\s*['"]?([^'")]*)['"]?\s*\))?)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(css);
    for (auto it = source.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QUrl url = stylesheetUrl.resolved(QUrl(m.captured(2).trimmed()));
        const QString format = m.captured(4).trimmed();
        const bool trueType =
            format.isEmpty() ? endsInTtf(url)
                             : format.compare(QLatin1String("truetype"), Qt::CaseInsensitive) == 0;
        if (!trueType || !net::isHttpsOrLoopback(url)) continue;
        // A stylesheet fetched securely does not send the font over plain HTTP.
        if (stylesheetUrl.scheme() == QLatin1String("https") &&
            url.scheme() != QLatin1String("https"))
            continue;
        return url;
    }
    return {};
}

// The guarded pointer turns null when the application object deletes the loader, so a later call
// makes a new one instead of using a dead object.
TitleFontLoader& TitleFontLoader::instance() {
    static QPointer<TitleFontLoader> loader;
    if (!loader) loader = new TitleFontLoader(QCoreApplication::instance());
    return *loader;
}

TitleFontLoader::TitleFontLoader(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (QNetworkReply* reply = m_reply) {
            // Cleared before abort(), which emits finished() at once: onReply() then sees a reply
            // that is no longer current and leaves the ending to this handler.
            m_reply = nullptr;
            reply->abort();
        }
        finish({});
    });
}

// Callers still waiting get empty bytes, so their continuations run without a font.
TitleFontLoader::~TitleFontLoader() { finish({}); }

void TitleFontLoader::forgetFont() { m_font.clear(); }

QFuture<QByteArray> TitleFontLoader::titleFont() {
    if (!m_font.isEmpty()) return QtFuture::makeReadyFuture(m_font);
    auto promise = std::make_unique<QPromise<QByteArray>>();
    promise->start();
    const QFuture<QByteArray> future = promise->future();
    // Read before the push, since afterwards the queue is never empty.
    const bool running = !m_waiting.empty();
    m_waiting.push_back(std::move(promise));
    if (running) return future;  // waits for the download under way

    const QString setting = core::AppSettings::current().fonts.reportTitleFontUrl.trimmed();
    const QUrl url = setting.isEmpty() ? defaultTitleFontUrl() : QUrl(setting);
    if (!net::isHttpsOrLoopback(url)) {
        // The promise is already queued, so this settles the future returned below.
        finish({});
        return future;
    }
    // Started once for the whole fetch: the stylesheet and the font file share this limit.
    m_deadline->start(m_timeout);
    // A stylesheet names the font file; an address of the file itself is fetched as is.
    fetch(url, !endsInTtf(url));
    return future;
}

void TitleFontLoader::fetch(const QUrl& url, bool stylesheet) {
    QNetworkRequest request(url);
    // The stylesheet service picks the font format by user agent; an agent it
    // does not know gets TrueType, the only format the PDF writer embeds.
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Korvane"));
    QNetworkReply* reply = net::guardedGet(*m_network, request, {m_timeout, kFontLimitBytes});
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, stylesheet] { onReply(reply, stylesheet); });
}

void TitleFontLoader::onReply(QNetworkReply* reply, bool stylesheet) {
    // Comes before the check below so that an abandoned reply is freed too.
    reply->deleteLater();
    if (reply != m_reply) return;  // abandoned at the deadline
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (net::guardStop(reply) != net::Stop::None || reply->error() != QNetworkReply::NoError ||
        status != 200) {
        finish({});
        return;
    }
    const QByteArray body = net::guardedBody(reply);
    if (stylesheet) {
        // A relative font address is resolved against the address the reply reports.
        const QUrl font = firstTrueTypeUrl(body, reply->url());
        if (font.isEmpty())
            finish({});
        else
            fetch(font, false);
        return;
    }
    // Bytes that fail the check count as a failed fetch and are not kept.
    finish(looksLikeTrueType(body) ? body : QByteArray());
}

void TitleFontLoader::finish(const QByteArray& font) {
    m_deadline->stop();
    if (!font.isEmpty()) m_font = font;
    // The queue is emptied before any promise is settled, so a continuation that calls titleFont()
    // again joins a new queue and not the one being walked.
    const auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto& promise : waiting) {
        promise->addResult(font);
        promise->finish();
    }
}

}  // namespace korvane::report
