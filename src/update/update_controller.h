#pragma once

#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <expected>

#include "core/message_kind.h"
#include "update/update_manifest.h"

namespace korvane::update {

// The update page's flows: the version check, the offer, the installer
// download with its progress, and the installer start. The page widget only
// shows what this reports.
class UpdateController : public QObject {
    Q_OBJECT
public:
    explicit UpdateController(QObject* parent = nullptr);
    // Leaving the page cancels a running download and removes its partial file.
    ~UpdateController() override;

    bool isBusy() const { return m_busy; }
    double progress() const { return m_progress; }
    QString downloadPath() const { return m_downloadPath; }
    bool isDownloading() const { return m_reply != nullptr; }
    bool isChecking() const { return m_check != nullptr || m_reading; }
    // For tests: how long a server may send nothing before the transfer fails.
    void setSilenceLimit(std::chrono::milliseconds limit) { m_silence = limit; }
    // For tests: how long a download may take in all.
    void setTransferLimit(std::chrono::milliseconds limit) { m_transferLimit = limit; }
    // What the busy overlay reads: "33.3 %", or "12.3 MB" while the size is unknown.
    QString progressText() const;

    // Fetches the manifest and, when it is sound, asks for the update dialog.
    // Does nothing while a check is running.
    void _checkForUpdates();
    // Reads what the dialog offers for a manifest and asks for the dialog.
    void showUpdateDialog(const Manifest& manifest);
    // The dialog's "Update": downloads the installer where one can be run.
    void acceptOffer(const UpdateOffer& offer);
    // Downloads the installer into the Documents folder and starts it.
    void downloadNewVersion(const QString& windowsFileName);
    // Checks the downloaded file's signature and starts it from the checked
    // state; completes once it was started or refused. A refused file is deleted.
    QFuture<std::expected<void, QString>> openExeFile(const QString& path);
    // One report of a running download: received and total bytes (-1: unknown).
    void progressStep(qint64 received, qint64 total);

signals:
    void dialogRequested(const korvane::update::UpdateOffer& offer);
    void busyChanged(bool busy);
    void checkingChanged(bool checking);
    void progressChanged();
    void message(const QString& text, korvane::core::MessageKind kind);
    // The download and start ended, successfully or not.
    void downloadEnded();

private:
    void setBusy(bool busy);
    void failDownload(const QString& reason);
    void onManifestFinished(QNetworkReply* reply);
    void onDownloadData();
    void onDownloadFinished();
    void dropDownload();
    QString tooLargeReason() const;

    QNetworkAccessManager m_network;
    bool m_busy = false;
    double m_progress = 0;
    std::optional<qint64> m_bytesOfUnknownTotal;
    QString m_downloadPath;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_check;
    bool m_reading = false;  // the fetched manifest is being read
    std::chrono::milliseconds m_silence{30000};
    std::chrono::milliseconds m_transferLimit{kInstallerTransferLimit};
    QFile m_partFile;
    qint64 m_written = 0;
    // The most the running download may write, and whether that is the
    // configured limit (or else the disk's free space less the reserve).
    qint64 m_room = 0;
    bool m_roomIsTheLimit = true;
};

}  // namespace korvane::update
