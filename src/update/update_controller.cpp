#include "update/update_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <memory>

#include "core/app_settings.h"
#include "core/guarded_then.h"
#include "core/number_text.h"
#include "net/guarded_get.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace korvane::update {

namespace {

using Kind = core::MessageKind;

// The few debug lines of the update flow go to standard output.
void debugLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so a line shows up even when standard output is buffered to a pipe or file.
    std::fflush(stdout);
}

// Gives 0 when the reply carries no HTTP status, as after a failed connection;
// onDownloadFinished() relies on that.
int statusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// An answer whose body is the installer (not an error page or a redirect).
bool isInstallerAnswer(const QNetworkReply* reply) {
    const int status = statusOf(reply);
    return status >= 200 && status <= 299;
}

QString statusText(const QNetworkReply* reply) {
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Trimming removes the space left at the end when the answer has no reason phrase.
    return QStringLiteral("the server answered %1 %2").arg(statusOf(reply)).arg(phrase).trimmed();
}

// Why the guard stopped a transfer, with what the user can do about it.
QString stopReason(const QNetworkReply* reply, const QString& addressKey) {
    const QString reason = net::guardReason(reply);
    switch (net::guardStop(reply)) {
        case net::Stop::Silence:
        case net::Stop::Deadline:
            return reason + QStringLiteral("; try again later");
        case net::Stop::Redirect:
        case net::Stop::TooManyRedirects:
            return reason + QStringLiteral("; check %1 in korvane.ini").arg(addressKey);
        case net::Stop::None:
        case net::Stop::TooLarge:
            break;
    }
    return reason;
}

// Files already there are the user's, as are their partial downloads.
QString freeInstallerPath(const QString& folder, const QString& name) {
    return platform::freeFilePath(folder, name, QStringLiteral(".part"));
}

const QStringList kInstallerArguments{QStringLiteral("-t"), QStringLiteral("-l"),
                                      QStringLiteral("1000")};

}  // namespace

UpdateController::UpdateController(QObject* parent) : QObject(parent) {}

UpdateController::~UpdateController() {
    dropDownload();
    const auto replies = m_network.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        // abort() emits finished() at once, which would run handlers of a controller already being
        // destroyed, so the connections go first.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

QString UpdateController::progressText() const {
    // Set only while the total size is unknown; the percentage then says nothing, so the received
    // amount is shown.
    if (m_bytesOfUnknownTotal) return megabytesText(*m_bytesOfUnknownTotal);
    return core::oneDecimalText(m_progress) + QStringLiteral(" %");
}

void UpdateController::_checkForUpdates() {
    // One check at a time: a press while one runs starts nothing.
    if (m_check || m_reading) return;
    const QString address = core::AppSettings::current().update.versionManifestUrl.trimmed();
    if (address.isEmpty()) {
        emit message(QStringLiteral("Could not check for updates: no update address is set "
                                    "(update/versionManifestUrl in korvane.ini)"),
                     Kind::Failure);
        return;
    }
    const QUrl url(address);
    if (!isAllowedUpdateUrl(url)) {
        emit message(
            QStringLiteral(
                "Could not check for updates: the manifest address is not an HTTPS address"),
            Kind::Failure);
        return;
    }
    QNetworkReply* reply =
        net::guardedGet(m_network, QNetworkRequest(url), {m_silence, kManifestLimitBytes});
    m_check = reply;
    emit checkingChanged(true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_check = nullptr;
        onManifestFinished(reply);
        if (!m_reading) emit checkingChanged(false);
    });
}

void UpdateController::onManifestFinished(QNetworkReply* reply) {
    const auto fail = [this](const QString& reason) {
        emit message(QStringLiteral("Could not check for updates: ") + reason, Kind::Failure);
    };
    switch (net::guardStop(reply)) {
        case net::Stop::TooLarge:
            return fail(QStringLiteral("the manifest is larger than 1 MiB"));
        case net::Stop::None:
            break;
        default:
            return fail(stopReason(reply, QStringLiteral("update/versionManifestUrl")));
    }
    // A redirect the guard did not follow, or one without a target.
    if (statusOf(reply) >= 300) return fail(statusText(reply));
    if (reply->error() != QNetworkReply::NoError) return fail(reply->errorString());
    // Read on a worker: a manifest near the size cap takes a while to read
    // and to free, whatever it holds.
    m_reading = true;
    core::thenGuarded(
        QtConcurrent::run(
            [body = net::guardedBody(reply), type = reply->rawHeader("Content-Type")] {
                ManifestReading reading = readManifestAnswer(body, type);
                if (!reading.text.isEmpty()) debugLine(QStringLiteral("Response: ") + reading.text);
                reading.text.clear();
                return reading.offer;
            }),
        this, [this](const std::expected<UpdateOffer, QString>& offer) {
            m_reading = false;
            emit checkingChanged(false);
            if (!offer)
                return emit message(QStringLiteral("Could not check for updates: ") + offer.error(),
                                    Kind::Failure);
            emit dialogRequested(*offer);
        });
}

void UpdateController::showUpdateDialog(const Manifest& manifest) {
    const auto offer = readOffer(manifest);
    if (!offer) {
        emit message(QStringLiteral("Could not check for updates: ") + offer.error(),
                     Kind::Failure);
        return;
    }
    emit dialogRequested(*offer);
}

void UpdateController::acceptOffer(const UpdateOffer& offer) {
    // Installers are Windows programs; elsewhere "Update" only closes the dialog.
    if (!platform::Platform::current().isWindows()) return;
    if (!offer.windowsFileName) {
        emit message(QStringLiteral("Update failed: the manifest names no installer file"),
                     Kind::Failure);
        return;
    }
    downloadNewVersion(*offer.windowsFileName);
}

void UpdateController::downloadNewVersion(const QString& windowsFileName) {
    // One download and start at a time: both would write the same file.
    if (m_busy) {
        emit message(QStringLiteral("An update is already being downloaded"), Kind::Info);
        return;
    }
    const auto name = installerFileName(windowsFileName);
    if (!name) {
        emit message(QStringLiteral("Update failed: ") + name.error(), Kind::Failure);
        return;
    }
    setBusy(true);

    const auto folder = platform::Platform::current().documentsFolder();
    if (!folder) return failDownload(folder.error());
    const QString address = core::AppSettings::current().update.installerUrl.trimmed();
    if (address.isEmpty())
        return failDownload(
            QStringLiteral("no installer address is set (update/installerUrl in korvane.ini)"));
    const QUrl url(address);
    if (!isAllowedUpdateUrl(url))
        return failDownload(QStringLiteral("the installer address is not an HTTPS address"));

    // The download may take what the limit allows and what leaves the
    // reserve free on the disk, whichever is less.
    const qint64 limit = core::AppSettings::current().update.maxInstallerBytes;
    const auto free = platform::Platform::current().freeBytes(*folder);
    if (!free)
        return failDownload(
            QStringLiteral("the free space on the disk of the Documents folder %1 cannot be read")
                .arg(QDir::toNativeSeparators(*folder)));
    if (*free - kFreeSpaceReserve <= 0)
        return failDownload(QStringLiteral("only %1 is free on the disk of the Documents folder "
                                           "%2, and a download leaves at least %3 free; free "
                                           "some space and try again")
                                .arg(sizeText(*free), QDir::toNativeSeparators(*folder),
                                     sizeText(kFreeSpaceReserve)));
    m_room = std::min(limit, *free - kFreeSpaceReserve);
    m_roomIsTheLimit = limit <= *free - kFreeSpaceReserve;

    // Files already there are the user's: the download takes a free name.
    m_downloadPath = freeInstallerPath(*folder, *name);
    m_partFile.setFileName(m_downloadPath + QStringLiteral(".part"));
    if (!m_partFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString reason =
            QStringLiteral("cannot write %1: %2")
                .arg(QDir::toNativeSeparators(m_partFile.fileName()), m_partFile.errorString());
        m_partFile.setFileName(QString());
        return failDownload(reason);
    }
    m_written = 0;
    m_bytesOfUnknownTotal.reset();

    QNetworkRequest request(url);
    // The byte count is checked against Content-Length, so no compression.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = net::guardedGet(m_network, request, {m_silence, 0, m_transferLimit});
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_reply && isInstallerAnswer(m_reply)) {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_room) failDownload(tooLargeReason());
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateController::onDownloadData);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateController::onDownloadFinished);
}

void UpdateController::onDownloadData() {
    if (!m_reply) return;
    if (!isInstallerAnswer(m_reply)) {
        m_reply->readAll();  // an error page, not the installer
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty()) return;
    // Also when the server announced less, or nothing.
    if (m_written + data.size() > m_room) return failDownload(tooLargeReason());
    if (m_partFile.write(data) != data.size())
        return failDownload(
            QStringLiteral("cannot write %1: %2")
                .arg(QDir::toNativeSeparators(m_partFile.fileName()), m_partFile.errorString()));
    m_written += data.size();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    progressStep(m_written, length.isValid() ? length.toLongLong() : -1);
}

void UpdateController::progressStep(qint64 received, qint64 total) {
    debugLine(progressLogLine(received, total));
    if (const auto percent = progressPercent(received, total)) {
        // Rounded by way of the displayed text, so the stored number equals the one shown.
        m_progress = core::oneDecimalText(*percent).toDouble();
        m_bytesOfUnknownTotal.reset();
    } else {
        // Having a value here is what switches progressText() from per cent to megabytes.
        m_bytesOfUnknownTotal = received;
    }
    emit progressChanged();
}

void UpdateController::onDownloadFinished() {
    if (!m_reply) return;
    onDownloadData();
    if (!m_reply) return;  // failed while writing the rest
    const int status = statusOf(m_reply);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    QString reason;
    if (net::guardStop(m_reply) != net::Stop::None)
        reason = stopReason(m_reply, QStringLiteral("update/installerUrl"));
    else if (status >= 300 || (status > 0 && status < 200))
        reason = statusText(m_reply);
    else if (m_reply->error() != QNetworkReply::NoError)
        reason = m_reply->errorString();
    else if (status == 0)
        reason = QStringLiteral("the server gave no HTTP answer");
    else if (length.isValid() && m_written != length.toLongLong())
        reason = QStringLiteral("the download ended after %1 of %2 bytes")
                     .arg(m_written)
                     .arg(length.toLongLong());
    else if (!m_partFile.flush())
        reason =
            QStringLiteral("cannot write %1: %2")
                .arg(QDir::toNativeSeparators(m_partFile.fileName()), m_partFile.errorString());
    if (!reason.isEmpty()) return failDownload(reason);

    m_reply->deleteLater();
    m_reply = nullptr;
    m_partFile.close();
    const QString part = m_partFile.fileName();
    // Never over a file that appeared meanwhile: rename() does not replace.
    if (!QFile::rename(part, m_downloadPath))
        return failDownload(QStringLiteral("cannot save the installer as %1")
                                .arg(QDir::toNativeSeparators(m_downloadPath)));
    m_partFile.setFileName(QString());
    debugLine(QStringLiteral("File Downloaded Path: ") + m_downloadPath);

    if (!platform::Platform::current().isWindows()) {
        setBusy(false);
        emit downloadEnded();
        return;
    }
    core::thenGuarded(openExeFile(m_downloadPath), this,
                      [this](const std::expected<void, QString>& started) {
                          if (!started) return failDownload(started.error());
                          setBusy(false);
                          emit downloadEnded();
                      });
}

// Starts the program through the platform layer with the configured signer. The file is deleted
// both when no signer is set and when the start fails for whatever reason; the returned future
// carries the error text.
QFuture<std::expected<void, QString>> UpdateController::openExeFile(const QString& path) {
    const QString signer = core::AppSettings::current().update.installerSigner;
    if (signer.isEmpty()) {
        // Nothing to check the signer against: refuse like a bad signature.
        QFile::remove(path);
        return QtFuture::makeReadyFuture(std::expected<void, QString>(
            std::unexpected(QStringLiteral("no installer publisher is configured"))));
    }
    return platform::Platform::current()
        .startSignedProgram(path, signer, kInstallerArguments, QDir::currentPath())
        // Uses nothing of the controller, so it may outlive it.
        .then(qApp, [path](const std::expected<void, QString>& started) {
            // A file that was refused is not left behind to be run by hand.
            if (!started) QFile::remove(path);
            // Passed on unchanged, so the continuation in onDownloadFinished() can report the
            // reason.
            return started;
        });
}

QString UpdateController::tooLargeReason() const {
    if (m_roomIsTheLimit)
        return QStringLiteral(
                   "the installer is larger than %1, the most update/maxInstallerBytes "
                   "in korvane.ini allows; raise it only if an installer that large "
                   "is expected")
            .arg(sizeText(m_room));
    return QStringLiteral(
               "the installer would leave less than %1 free on the disk of the "
               "Documents folder; free some space and try again")
        .arg(sizeText(kFreeSpaceReserve));
}

void UpdateController::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged(busy);
}

// Also serves failures that come before a request or file exists, where dropDownload() finds
// nothing to do. The state is cleared before the signals, so listeners see a controller that is no
// longer busy.
void UpdateController::failDownload(const QString& reason) {
    dropDownload();
    setBusy(false);
    emit message(QStringLiteral("Update failed: ") + reason, Kind::Failure);
    emit downloadEnded();
}

// Can be called at any stage, even twice, since each half checks whether it has something to
// release.
void UpdateController::dropDownload() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort(), whose immediate finished() would otherwise lead back into
        // onDownloadFinished().
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (!m_partFile.fileName().isEmpty()) {
        m_partFile.close();
        m_partFile.remove();
        m_partFile.setFileName(QString());
    }
}

}  // namespace korvane::update
