#include "update/update_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/quiet_wait.h"
#include "update_fixture.h"

using namespace korvane::update;
using korvane::testing::HttpRoute;
using korvane::testing::UpdateFixture;
using Kind = korvane::ui::MessageBar::Kind;

namespace {
const QByteArray kManifest =
    R"({"version": 0.3, "description": ["Faster search"], "windows_file_name": "dl/korvane.exe"})";
const QByteArray kInstaller(3000, 'K');

struct Messages {
    explicit Messages(UpdateController& c) {
        QObject::connect(&c, &UpdateController::message, &c,
                         [this](const QString& text, Kind kind) {
                             list.append({text, kind});
                         });
    }
    QList<std::pair<QString, Kind>> list;
};
}  // namespace

class CheckTest : public UpdateFixture {
protected:
    UpdateController controller;
    QSignalSpy dialogs{&controller, &UpdateController::dialogRequested};
    Messages messages{controller};

    bool checkEnded() {
        return waitFor([&] { return dialogs.size() + messages.list.size() > 0; });
    }
};

TEST_F(CheckTest, AnySoundManifestOpensTheDialog) {
    const QByteArray latin1Note = QStringLiteral("Caf\u00e9").toLatin1();
    HttpRoute chunked = HttpRoute::json(kManifest);
    chunked.framing = HttpRoute::Framing::Chunked;
    chunked.pieces = 4;
    HttpRoute closeDelimited = HttpRoute::json(kManifest, {});
    closeDelimited.framing = HttpRoute::Framing::CloseDelimited;
    const std::pair<HttpRoute, QString> routes[] = {
        {HttpRoute::json(kManifest), QStringLiteral("Faster search")},
        {chunked, QStringLiteral("Faster search")},
        {closeDelimited, QStringLiteral("Faster search")},
        {HttpRoute::json(R"({"version": 1, "description": [")" + latin1Note + "\"]}", "iso-8859-1"),
         QStringLiteral("Caf\u00e9")},
    };
    for (const auto& [route, note] : routes) {
        dialogs.clear();
        server.setRoute(QStringLiteral("/version.json"), route);
        testing::internal::CaptureStdout();
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(dialogs.size(), 1)
            << (messages.list.isEmpty() ? "" : messages.list[0].first.toStdString());
        const auto offer = dialogs[0][0].value<UpdateOffer>();
        EXPECT_EQ(offer.notes, QStringList{note});
        EXPECT_TRUE(offer.newer);
        EXPECT_NE(out.find("Response: {"), std::string::npos) << out;
    }
    EXPECT_TRUE(messages.list.isEmpty());
    // The manifest is fetched as a plain GET.
    EXPECT_TRUE(
        server.lastRequestHead(QStringLiteral("/version.json")).startsWith("GET /version.json "));
}

TEST_F(CheckTest, FailuresAreShownAndOpenNoDialog) {
    HttpRoute cutShort = HttpRoute::json(kManifest);
    cutShort.framing = HttpRoute::Framing::CutShort;
    cutShort.cutShortBy = 100;
    HttpRoute huge = HttpRoute::json("[" + QByteArray(kManifestLimitBytes, ' ') + "]");
    HttpRoute hugeUnannounced = huge;
    hugeUnannounced.framing = HttpRoute::Framing::Chunked;
    hugeUnannounced.pieces = 8;
    const std::pair<HttpRoute, const char*> cases[] = {
        {HttpRoute::error(404, kManifest), "404"},
        {HttpRoute::error(500), "500"},
        {cutShort, ""},
        {HttpRoute::json("not json"), "not JSON"},
        {HttpRoute::json("[1, 2]"), "not a JSON object"},
        {HttpRoute::json(R"({"version": 0.3, "description": "notes"})"), "description"},
        {huge, "1 MiB"},
        {hugeUnannounced, "1 MiB"},
    };
    for (const auto& [route, reason] : cases) {
        messages.list.clear();
        server.setRoute(QStringLiteral("/version.json"), route);
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded()) << reason;
        ASSERT_EQ(messages.list.size(), 1) << reason;
        EXPECT_TRUE(
            messages.list[0].first.startsWith(QStringLiteral("Could not check for updates: ")));
        EXPECT_TRUE(messages.list[0].first.contains(QString::fromUtf8(reason)))
            << messages.list[0].first.toStdString();
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
    }
    EXPECT_EQ(dialogs.size(), 0);
}

TEST_F(CheckTest, PlainHttpToAnotherHostIsNotFetched) {
    auto settings = korvane::core::AppSettings::current();
    settings.update.versionManifestUrl = QStringLiteral("http://updates.example.com/version.json");
    korvane::core::AppSettings::setCurrent(settings);
    controller._checkForUpdates();
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].second, Kind::Failure);
    EXPECT_TRUE(messages.list[0].first.contains(QStringLiteral("HTTPS")));
}

class DownloadTest : public UpdateFixture {
protected:
    DownloadTest() { server.setRoute(QStringLiteral("/korvane.exe"), HttpRoute::ok(kInstaller)); }

    std::unique_ptr<UpdateController> controller = std::make_unique<UpdateController>();
    QSignalSpy ended{controller.get(), &UpdateController::downloadEnded};
    Messages messages{*controller};

    QString installedPath() const { return documents.filePath(QStringLiteral("korvane.exe")); }
    bool downloadEnded() {
        return waitFor([&] { return ended.size() > 0; });
    }
};

TEST_F(DownloadTest, StoresTheLastPartOfTheNameAndStartsTheVerifiedInstaller) {
    HttpRoute chunked = HttpRoute::ok(kInstaller);
    chunked.framing = HttpRoute::Framing::Chunked;
    chunked.pieces = 3;
    HttpRoute closeDelimited = HttpRoute::ok(kInstaller);
    closeDelimited.framing = HttpRoute::Framing::CloseDelimited;
    for (const HttpRoute& route : {HttpRoute::ok(kInstaller), chunked, closeDelimited}) {
        ended.clear();
        platform.starts.clear();
        server.setRoute(QStringLiteral("/korvane.exe"), route);
        testing::internal::CaptureStdout();
        controller->downloadNewVersion(QStringLiteral("releases/0.3/korvane.exe"));
        EXPECT_TRUE(controller->isBusy());
        ASSERT_TRUE(downloadEnded());
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_FALSE(controller->isBusy());
        EXPECT_TRUE(messages.list.isEmpty());
        EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("korvane.exe")});
        QFile file(installedPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kInstaller);
        EXPECT_EQ(controller->downloadPath(), installedPath());
        EXPECT_NE(out.find("File Downloaded Path: " + installedPath().toStdString()),
                  std::string::npos);

        ASSERT_EQ(platform.starts.size(), 1);
        EXPECT_EQ(platform.starts[0].program, installedPath());
        EXPECT_EQ(
            platform.starts[0].arguments,
            (QStringList{QStringLiteral("-t"), QStringLiteral("-l"), QStringLiteral("1000")}));
        EXPECT_EQ(platform.starts[0].workingDirectory, QDir::currentPath());
        EXPECT_TRUE(platform.starts[0].fileExisted);
    }
    EXPECT_EQ(platform.verified.size(), 3);
}

TEST_F(DownloadTest, ProgressReadsInTenthsOfAPercentOrMegabytes) {
    const std::tuple<qint64, qint64, const char*> steps[] = {
        {1, 3, "33.3 %"},          {2, 3, "66.7 %"}, {3, 3, "100.0 %"}, {1, 8, "12.5 %"},
        {5'452'595, -1, "5.2 MB"}, {0, 0, "0.0 MB"}, {1, 2, "50.0 %"},
    };
    EXPECT_EQ(controller->progressText(), QStringLiteral("0.0 %"));
    for (const auto& [received, total, text] : steps) {
        testing::internal::CaptureStdout();
        controller->progressStep(received, total);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(controller->progressText(), QString::fromUtf8(text)) << received << "/" << total;
        EXPECT_EQ(out, progressLogLine(received, total).toStdString() + "\n");
    }
    EXPECT_DOUBLE_EQ(controller->progress(), 50.0);
}

TEST_F(DownloadTest, ProgressFollowsTheDownloadToItsEnd) {
    HttpRoute slow = HttpRoute::ok(kInstaller);
    slow.pieces = 3;
    slow.pieceDelayMs = 30;
    server.setRoute(QStringLiteral("/korvane.exe"), slow);
    QStringList seen;
    QObject::connect(controller.get(), &UpdateController::progressChanged, controller.get(),
                     [&] { seen << controller->progressText(); });
    testing::internal::CaptureStdout();
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), QStringLiteral("100.0 %"));
    EXPECT_NE(out.find("Rec: 3000 , Total: 3000, 100.0%"), std::string::npos) << out;
}

TEST_F(DownloadTest, RefusedSignatureDeletesTheFileAndStartsNothing) {
    platform.signatureVerdict = std::unexpected(QStringLiteral("the installer is not signed"));
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    EXPECT_EQ(platform.verified, QStringList{installedPath()});
    EXPECT_TRUE(platform.starts.isEmpty());
    EXPECT_TRUE(documentFiles().isEmpty());
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(
        messages.list[0],
        std::pair(QStringLiteral("Update failed: the installer is not signed"), Kind::Failure));
}

TEST_F(DownloadTest, WithoutAConfiguredSignerNothingIsStarted) {
    auto settings = korvane::core::AppSettings::current();
    settings.update.installerSigner.clear();
    korvane::core::AppSettings::setCurrent(settings);
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    EXPECT_TRUE(platform.starts.isEmpty());
    EXPECT_TRUE(documentFiles().isEmpty());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].second, Kind::Failure);
}

TEST_F(DownloadTest, FailuresLeaveNoFileAndClearTheOverlay) {
    HttpRoute cutShort = HttpRoute::ok(kInstaller);
    cutShort.framing = HttpRoute::Framing::CutShort;
    cutShort.pieces = 2;
    const std::pair<HttpRoute, const char*> cases[] = {
        {HttpRoute::error(404, "Not Found"), "404"},
        {HttpRoute::error(500, "oops"), "500"},
        {cutShort, ""},
    };
    for (const auto& [route, reason] : cases) {
        ended.clear();
        messages.list.clear();
        server.setRoute(QStringLiteral("/korvane.exe"), route);
        controller->downloadNewVersion(QStringLiteral("korvane.exe"));
        ASSERT_TRUE(downloadEnded()) << reason;
        EXPECT_FALSE(controller->isBusy());
        EXPECT_TRUE(documentFiles().isEmpty())
            << documentFiles().join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_TRUE(messages.list[0].first.startsWith(QStringLiteral("Update failed: ")));
        EXPECT_TRUE(messages.list[0].first.contains(QString::fromUtf8(reason)))
            << messages.list[0].first.toStdString();
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
    }

    messages.list.clear();
    platform.documents = std::unexpected(QStringLiteral("no Documents folder is known"));
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].first,
              QStringLiteral("Update failed: no Documents folder is known"));
    EXPECT_TRUE(platform.starts.isEmpty());
}

TEST_F(DownloadTest, UnsafeNamesAreRefusedBeforeAnythingIsFetched) {
    for (const char* name : {"", "releases/", "..", "a/..", "C:evil.exe", "x\\CON", "nul.exe"}) {
        messages.list.clear();
        controller->downloadNewVersion(QString::fromUtf8(name));
        EXPECT_FALSE(controller->isBusy()) << name;
        ASSERT_EQ(messages.list.size(), 1) << name;
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
        EXPECT_TRUE(messages.list[0].first.startsWith(QStringLiteral("Update failed: ")));
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), 0);
    EXPECT_EQ(ended.size(), 0);
}

TEST_F(DownloadTest, ASecondUpdateDuringADownloadStartsNoOther) {
    HttpRoute stalled = HttpRoute::ok(kInstaller);
    stalled.pieces = 2;
    stalled.stallAfterPieces = 1;
    server.setRoute(QStringLiteral("/korvane.exe"), stalled);
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    controller->downloadNewVersion(QStringLiteral("other/korvane.exe"));
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].first, QStringLiteral("An update is already being downloaded"));
    server.releaseStalled();
    ASSERT_TRUE(downloadEnded());
    EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), 1);
    EXPECT_EQ(platform.starts.size(), 1);
}

TEST_F(DownloadTest, LeavingThePageMidDownloadLeavesNoFile) {
    HttpRoute stalled = HttpRoute::ok(kInstaller);
    stalled.pieces = 2;
    stalled.stallAfterPieces = 1;
    server.setRoute(QStringLiteral("/korvane.exe"), stalled);
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1 && !documentFiles().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return controller->progress() > 0; }));
    controller.reset();
    EXPECT_TRUE(documentFiles().isEmpty());
    server.releaseStalled();
    // The rest of the body is sent; nothing may be left to write it or start it.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return !documentFiles().isEmpty() || !platform.starts.isEmpty(); }));
}

TEST_F(DownloadTest, UpdateDownloadsOnlyOnWindows) {
    UpdateOffer offer;
    offer.newer = true;
    offer.windowsFileName = QStringLiteral("korvane.exe");
    platform.windows = false;
    controller->acceptOffer(offer);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(messages.list.isEmpty());

    platform.windows = true;
    offer.windowsFileName.reset();
    controller->acceptOffer(offer);
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].second, Kind::Failure);
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return server.requestCount(QStringLiteral("/korvane.exe")) > 0; }));

    offer.windowsFileName = QStringLiteral("korvane.exe");
    controller->acceptOffer(offer);
    ASSERT_TRUE(downloadEnded());
    EXPECT_EQ(platform.starts.size(), 1);
}
