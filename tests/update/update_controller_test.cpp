#include "update/update_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include "support/quiet_wait.h"
#include "update_fixture.h"

using namespace korvane::update;
using korvane::testing::HttpRoute;
using korvane::testing::UpdateFixture;
using Kind = korvane::core::MessageKind;

namespace {
// Version 0.3 counts as newer than the running program, so a check that reads this body ends in a
// dialog whose offer has newer set.
const QByteArray kManifest =
    R"({"version": 0.3, "description": ["Faster search"], "windows_file_name": "dl/korvane.exe"})";
// The length of 3000 bytes is repeated in the log line ProgressFollowsTheDownloadToItsEnd looks
// for, "Rec: 3000 , Total: 3000, 100.0%", so the two must change together.
const QByteArray kInstaller(3000, 'K');

// Records each message with its kind, in order of arrival. The connected lambda holds this
// object's address, so it must not be copied or moved, and no message may be emitted once it is
// gone: the connection lasts as long as the controller, not as long as the recorder.
struct Messages {
    explicit Messages(UpdateController& c) {
        // Sender and context are the same object, so a message emitted in the controller's own
        // thread is recorded before the emit returns. Tests that read the list right after a call,
        // without waiting, depend on that.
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
    // The order of these members matters: the base class has already installed the fake platform
    // and the settings, and the two recorders below connect to the controller while they are
    // constructed.
    UpdateController controller;
    QSignalSpy dialogs{&controller, &UpdateController::dialogRequested};
    Messages messages{controller};

    // A check ends either in a dialog request or in a message, so a positive sum of the two counts
    // marks its end. Both lists must be empty when the check starts. False means that neither came
    // within waitFor's default of 5000 ms.
    bool checkEnded() {
        return waitFor([&] { return dialogs.size() + messages.list.size() > 0; });
    }
};

TEST_F(CheckTest, AnySoundManifestOpensTheDialog) {
    // In Latin-1 the é is the single byte 0xE9, followed here by a quote, which is not valid
    // UTF-8. The note therefore comes out damaged if the body is decoded as UTF-8.
    const QByteArray latin1Note = QStringLiteral("Caf\u00e9").toLatin1();
    HttpRoute chunked = HttpRoute::json(kManifest);
    chunked.framing = HttpRoute::Framing::Chunked;
    chunked.pieces = 4;
    // With close-delimited framing no length is announced, and the end of the body is known only
    // from the connection closing. The empty second argument stands where the last route passes
    // its charset.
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
        // Only the dialogs are cleared. The message list has to stay empty through all rounds,
        // which is checked once after the loop.
        dialogs.clear();
        server.setRoute(QStringLiteral("/version.json"), route);
        testing::internal::CaptureStdout();
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded());
        const std::string out = testing::internal::GetCapturedStdout();
        // If no dialog came, the first recorded message is printed, as it tells why the check
        // failed.
        ASSERT_EQ(dialogs.size(), 1)
            << (messages.list.isEmpty() ? "" : messages.list[0].first.toStdString());
        // The spy stores signal arguments as QVariants; the offer is the first argument of the
        // first emission.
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

// Each route must end in one Failure message with the common prefix, and in no dialog. The reason
// is a fragment the text must contain; for cutShort it is empty, which any text contains, so there
// only the prefix and the kind are checked.
TEST_F(CheckTest, FailuresAreShownAndOpenNoDialog) {
    HttpRoute cutShort = HttpRoute::json(kManifest);
    cutShort.framing = HttpRoute::Framing::CutShort;
    cutShort.cutShortBy = 100;
    // The two brackets bring the body to kManifestLimitBytes + 2 bytes, just over the limit. It is
    // still valid JSON, an empty array, so the expected "1 MiB" shows that the size was refused
    // and not the content.
    HttpRoute huge = HttpRoute::json("[" + QByteArray(kManifestLimitBytes, ' ') + "]");
    // Chunked framing carries no Content-Length, so this one can be refused only by counting the
    // bytes as they arrive, not by an announced size.
    HttpRoute hugeUnannounced = huge;
    hugeUnannounced.framing = HttpRoute::Framing::Chunked;
    hugeUnannounced.pieces = 8;
    // Far beyond the limit, in chunks: cut once the limit is passed.
    HttpRoute endless = HttpRoute::json("[" + QByteArray(8 * kManifestLimitBytes, ' ') + "]");
    endless.framing = HttpRoute::Framing::Chunked;
    endless.pieces = 64;
    // The 404 route carries a sound manifest as its body, which shows that the status decides and
    // the body is not used. The "description" case is a proper JSON object and fails only when the
    // offer is read from it.
    const std::pair<HttpRoute, const char*> cases[] = {
        {HttpRoute::error(404, kManifest), "404"},
        {HttpRoute::error(500), "500"},
        {cutShort, ""},
        {HttpRoute::json("not json"), "not JSON"},
        {HttpRoute::json("[1, 2]"), "not a JSON object"},
        {HttpRoute::json(R"({"version": 0.3, "description": "notes"})"), "description"},
        {huge, "1 MiB"},
        {hugeUnannounced, "1 MiB"},
        {endless, "1 MiB"},
    };
    for (const auto& [route, reason] : cases) {
        // The dialog spy needs no clearing, because it must stay at zero for the whole test.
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

// The name is refused as the manifest is read, where no installer is run too.
TEST_F(CheckTest, AnUnsafeInstallerNameOffersNoUpdateOnAnyPlatform) {
    server.setRoute(QStringLiteral("/version.json"),
                    HttpRoute::json(R"({"version": 0.3, "description": ["Faster search"],
                                        "windows_file_name": "setup\u202Eexe.txt"})"));
    // The message has to be the same for both values, so the refusal must not depend on the
    // platform's answer.
    for (const bool windows : {true, false}) {
        SCOPED_TRACE(windows ? "Windows" : "elsewhere");
        platform.windows = windows;
        messages.list.clear();
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded());
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_EQ(messages.list[0],
                  std::pair(QStringLiteral("Could not check for updates: the manifest's "
                                           "windows_file_name is refused: unsafe installer file "
                                           "name \"setup\\u202Eexe.txt\""),
                            Kind::Failure));
    }
    EXPECT_EQ(dialogs.size(), 0);
}

TEST_F(CheckTest, ASilentServerEndsTheCheckAndOneCheckRunsAtATime) {
    QTcpServer silent;  // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto settings = korvane::core::AppSettings::current();
    settings.update.versionManifestUrl =
        QStringLiteral("http://127.0.0.1:%1/version.json").arg(silent.serverPort());
    korvane::core::AppSettings::setCurrent(settings);
    controller.setSilenceLimit(std::chrono::milliseconds(300));

    controller._checkForUpdates();
    EXPECT_TRUE(controller.isChecking());
    controller._checkForUpdates();  // a second press while the first waits
    ASSERT_TRUE(checkEnded());
    EXPECT_FALSE(controller.isChecking());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(
        messages.list[0],
        std::pair(
            QStringLiteral(
                "Could not check for updates: the server sent nothing for 0.3 s; try again later"),
            Kind::Failure));
    QTest::qWait(400);
    EXPECT_EQ(messages.list.size(), 1);
}

// Every hop must be HTTPS or stay on this machine; five hops are followed,
// and a loop is cut after them and said to be one, not read as a manifest.
TEST_F(CheckTest, RedirectsAreCheckedHopByHopAndEndAfterFive) {
    server.setRoute(QStringLiteral("/version.json"), HttpRoute::json(kManifest));
    const auto redirect = [](const QByteArray& to) {
        HttpRoute route = HttpRoute::error(302);
        route.headers.append({"Location", to});
        return route;
    };
    const auto local = [this](const QString& path) { return server.url(path).toEncoded(); };
    server.setRoute(QStringLiteral("/moved.json"),
                    redirect(local(QStringLiteral("/version.json"))));
    // Refused before any connection: plain HTTP to another host.
    server.setRoute(QStringLiteral("/away.json"), redirect("http://192.0.2.1/version.json"));
    server.setRoute(QStringLiteral("/loop.json"), redirect(local(QStringLiteral("/loop.json"))));
    for (int hop = 1; hop <= 6; ++hop)
        server.setRoute(QStringLiteral("/hop%1.json").arg(hop),
                        redirect(local(hop == 1 ? QStringLiteral("/version.json")
                                                : QStringLiteral("/hop%1.json").arg(hop - 1))));
    const QString away = QStringLiteral(
        "Could not check for updates: the server redirected to http://192.0.2.1/version.json, "
        "which is not an HTTPS address; check update/versionManifestUrl in korvane.ini");
    const QString loop = QStringLiteral(
        "Could not check for updates: too many redirects (more than 5); the address may lead "
        "round in a loop; check update/versionManifestUrl in korvane.ini");
    const std::pair<const char*, QString> cases[] = {
        {"/moved.json", QString()}, {"/hop5.json", QString()}, {"/away.json", away},
        {"/hop6.json", loop},       {"/loop.json", loop},
    };
    for (const auto& [path, refusal] : cases) {
        SCOPED_TRACE(path);
        dialogs.clear();
        messages.list.clear();
        auto settings = korvane::core::AppSettings::current();
        settings.update.versionManifestUrl = server.url(QString::fromUtf8(path)).toString();
        korvane::core::AppSettings::setCurrent(settings);
        testing::internal::CaptureStdout();
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(dialogs.size(), refusal.isEmpty() ? 1 : 0)
            << (messages.list.isEmpty() ? "" : messages.list[0].first.toStdString());
        if (refusal.isEmpty()) continue;
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_EQ(messages.list[0].first, refusal);
    }
    EXPECT_LE(server.requestCount(QStringLiteral("/loop.json")), 6);
}

// Whatever a manifest within the size cap holds, the dialog gets what it can
// show at once: at most 200 notes and a line that counts the rest, or a
// refusal that names the version.
TEST_F(CheckTest, HostileManifestsStayWithinTheDialogsLimits) {
    QByteArray crowded = R"({"version": 0.3, "description": [)";
    for (int i = 0; i < 262'000; ++i) crowded += i ? ",\"a\"" : "\"a\"";
    crowded += "]}";
    server.setRoute(QStringLiteral("/version.json"), HttpRoute::json(crowded));
    testing::internal::CaptureStdout();
    controller._checkForUpdates();
    ASSERT_TRUE(checkEnded());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(dialogs.size(), 1);
    const auto offer = dialogs[0][0].value<UpdateOffer>();
    ASSERT_EQ(offer.notes.size(), 201);
    EXPECT_EQ(offer.notes.last(), QStringLiteral("\u2026and 261800 more"));

    dialogs.clear();
    for (const QByteArray& version :
         {QByteArray(500'000, '1'), "\"" + QByteArray(500'000, '1') + "\"", QByteArray("1e999")}) {
        messages.list.clear();
        server.setRoute(QStringLiteral("/version.json"),
                        HttpRoute::json(R"({"description": ["a"], "version": )" + version + "}"));
        controller._checkForUpdates();
        ASSERT_TRUE(checkEnded());
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_TRUE(messages.list[0].first.startsWith(
            QStringLiteral("Could not check for updates: the manifest's version ")))
            << messages.list[0].first.toStdString();
    }
    EXPECT_EQ(dialogs.size(), 0);
    EXPECT_FALSE(controller.isChecking());
}

// An address that is missing or may not be fetched: the check says which, and
// for a missing one which setting to write.
TEST_F(CheckTest, MissingOrPlainHttpAddressIsNotFetched) {
    const QString missing = QStringLiteral(
        "Could not check for updates: no update address is set "
        "(update/versionManifestUrl in korvane.ini)");
    // An address of blanks only is treated like an empty one and gets the text that names the
    // setting. The plain HTTP address is set but refused, so its text speaks of the address
    // instead.
    const std::pair<QString, QString> cases[] = {
        {QString(), missing},
        {QStringLiteral("   "), missing},
        {QStringLiteral("http://updates.example.com/version.json"),
         QStringLiteral(
             "Could not check for updates: the manifest address is not an HTTPS address")},
    };
    for (const auto& [address, text] : cases) {
        messages.list.clear();
        auto settings = korvane::core::AppSettings::current();
        settings.update.versionManifestUrl = address;
        korvane::core::AppSettings::setCurrent(settings);
        controller._checkForUpdates();
        // There is no wait here: these refusals are emitted before _checkForUpdates returns, so
        // the message must already be in the list.
        ASSERT_EQ(messages.list.size(), 1) << address.toStdString();
        EXPECT_EQ(messages.list[0].first, text);
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/version.json")), 0);
}

// Holds the controller by pointer so that a test can destroy it in the middle of a download while
// the spy and the recorder live on.
class DownloadTest : public UpdateFixture {
protected:
    // By default the whole installer is served at the path the fixture puts in installerUrl; tests
    // that need another answer replace the route. The names passed to downloadNewVersion, such as
    // "releases/0.3/korvane.exe", decide how the file is stored, while the request still goes to
    // /korvane.exe.
    DownloadTest() { server.setRoute(QStringLiteral("/korvane.exe"), HttpRoute::ok(kInstaller)); }

    // Must be declared before the spy and the recorder, as both connect to it during their own
    // construction.
    std::unique_ptr<UpdateController> controller = std::make_unique<UpdateController>();
    QSignalSpy ended{controller.get(), &UpdateController::downloadEnded};
    Messages messages{*controller};

    QString installedPath() const { return documents.filePath(QStringLiteral("korvane.exe")); }
    // The signal tells that a download is over, not that it succeeded: it also follows a refused
    // signature or an HTTP error. A call refused before fetching, as for an unusable name, does
    // not emit it. The spy must be cleared before each further download, or this returns true at
    // once.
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
    // Through a redirect whose own page is not part of the installer.
    HttpRoute moved = HttpRoute::error(302, "moved to the mirror");
    moved.headers.append(
        {"Location", server.url(QStringLiteral("/mirror/korvane.exe")).toEncoded()});
    server.setRoute(QStringLiteral("/mirror/korvane.exe"), chunked);
    for (const HttpRoute& route : {HttpRoute::ok(kInstaller), chunked, closeDelimited, moved}) {
        ended.clear();
        platform.starts.clear();
        QFile::remove(installedPath());  // the last round's installer would keep its name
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
    EXPECT_EQ(platform.verified.size(), 4);
}

// Files already in the Documents folder are the user's: never replaced or
// removed, the installer takes the next free name.
TEST_F(DownloadTest, ATakenNameGetsAFreeOneAndTheUsersFilesStay) {
    // The first file takes the wanted name. The second takes the partial name that belongs to
    // "korvane (1).exe", which rules out that number too, so the next free name is "korvane
    // (2).exe".
    for (const char* name : {"korvane.exe", "korvane (1).exe.part"}) {
        QFile f(documents.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The first download is refused and its file deleted. That must not touch the user's files,
    // and it frees the name again: the second download gets (2) and not (3).
    platform.signatureVerdict = std::unexpected(QStringLiteral("the installer is not signed"));
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    // An empty initialiser gives an expected<void> that holds success, so the signature is
    // accepted from here on.
    platform.signatureVerdict = {};
    ended.clear();
    testing::internal::CaptureStdout();
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    testing::internal::GetCapturedStdout();

    const QString installed = documents.filePath(QStringLiteral("korvane (2).exe"));
    EXPECT_EQ(controller->downloadPath(), installed);
    ASSERT_EQ(platform.starts.size(), 1);
    EXPECT_EQ(platform.starts[0].program, installed);
    // QDir lists by name, and a space sorts before a dot, so the numbered names come ahead of
    // "korvane.exe".
    EXPECT_EQ(documentFiles(),
              (QStringList{QStringLiteral("korvane (1).exe.part"),
                           QStringLiteral("korvane (2).exe"), QStringLiteral("korvane.exe")}));
    for (const char* name : {"korvane.exe", "korvane (1).exe.part"}) {
        QFile f(documents.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "mine") << name;
    }
}

TEST_F(DownloadTest, ProgressReadsInTenthsOfAPercentOrMegabytes) {
    // Each entry is received, total and expected text. With a positive total the text is a rounded
    // percentage: 2 of 3 gives 66.7 %. With a total of -1 or 0 it falls back to megabytes of
    // 1,048,576 bytes: 5,452,595 bytes give 5.2 MB.
    const std::tuple<qint64, qint64, const char*> steps[] = {
        {1, 3, "33.3 %"},          {2, 3, "66.7 %"}, {3, 3, "100.0 %"}, {1, 8, "12.5 %"},
        {5'452'595, -1, "5.2 MB"}, {0, 0, "0.0 MB"}, {1, 2, "50.0 %"},
    };
    // Before the first step the text is a percentage, not the megabyte form.
    EXPECT_EQ(controller->progressText(), QStringLiteral("0.0 %"));
    for (const auto& [received, total, text] : steps) {
        testing::internal::CaptureStdout();
        controller->progressStep(received, total);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(controller->progressText(), QString::fromUtf8(text)) << received << "/" << total;
        // Each step prints exactly one log line and nothing else. That line carries the percentage
        // unrounded, unlike the text shown to the user.
        EXPECT_EQ(out, progressLogLine(received, total).toStdString() + "\n");
    }
    // Depends on {1, 2} being the last step: 1 of 2 is 50.0, so progress() runs from 0 to 100 and
    // not from 0 to 1.
    EXPECT_DOUBLE_EQ(controller->progress(), 50.0);
}

TEST_F(DownloadTest, ProgressFollowsTheDownloadToItsEnd) {
    HttpRoute slow = HttpRoute::ok(kInstaller);
    // Sending the body in delayed pieces gives the progress something to follow. How many steps
    // are seen depends on how the bytes arrive, so only the last text is checked.
    slow.pieces = 3;
    slow.pieceDelayMs = 30;
    server.setRoute(QStringLiteral("/korvane.exe"), slow);
    QStringList seen;
    // The text is read while the signal is being emitted, so the controller must update it before
    // emitting; otherwise the last entry would lag one step behind and miss "100.0 %".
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
    // The fake platform notes the path before it gives its verdict. The path is the final name, so
    // the file is renamed from its partial name before its signature is checked.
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
    // The fake platform ignores the signer it is given and accepts by default, so a call to it
    // would show up in starts. The empty list therefore proves that the controller itself refuses
    // to go on without a signer.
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
        // Partial downloads are listed as well, so an empty folder means that the .part file is
        // gone too.
        EXPECT_TRUE(documentFiles().isEmpty())
            << documentFiles().join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_TRUE(messages.list[0].first.startsWith(QStringLiteral("Update failed: ")));
        EXPECT_TRUE(messages.list[0].first.contains(QString::fromUtf8(reason)))
            << messages.list[0].first.toStdString();
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
    }

    messages.list.clear();
    // Without a folder there is nowhere to write, and the call fails before any download begins.
    // The message and the idle state are therefore checked at once, with no wait for
    // downloadEnded.
    platform.documents = std::unexpected(QStringLiteral("no Documents folder is known"));
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].first,
              QStringLiteral("Update failed: no Documents folder is known"));
    // The starts are not cleared in this test, so this covers every failure above as well.
    EXPECT_TRUE(platform.starts.isEmpty());
}

// Larger than the limit, announced or not: stopped, and the partial file goes.
TEST_F(DownloadTest, AnInstallerAboveTheLimitIsRefusedAndLeavesNoFile) {
    auto settings = korvane::core::AppSettings::current();
    settings.update.maxInstallerBytes = 1000;
    korvane::core::AppSettings::setCurrent(settings);
    HttpRoute announced = HttpRoute::ok(kInstaller);
    announced.pieces = 3;
    announced.stallAfterPieces = 1;  // the length alone must stop it
    HttpRoute chunked = HttpRoute::ok(kInstaller);
    chunked.framing = HttpRoute::Framing::Chunked;
    chunked.pieces = 6;
    HttpRoute closeDelimited = chunked;
    closeDelimited.framing = HttpRoute::Framing::CloseDelimited;
    for (const HttpRoute& route : {announced, chunked, closeDelimited}) {
        ended.clear();
        messages.list.clear();
        server.setRoute(QStringLiteral("/korvane.exe"), route);
        controller->downloadNewVersion(QStringLiteral("korvane.exe"));
        ASSERT_TRUE(downloadEnded());
        EXPECT_FALSE(controller->isBusy());
        EXPECT_TRUE(documentFiles().isEmpty())
            << documentFiles().join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_EQ(messages.list[0].first,
                  QStringLiteral("Update failed: the installer is larger than 1000 bytes, the most "
                                 "update/maxInstallerBytes in korvane.ini allows; raise it only "
                                 "if an installer that large is expected"));
        server.releaseStalled();
    }
    EXPECT_TRUE(platform.starts.isEmpty());
}

// The Documents folder's disk keeps 1 GiB free: refused before anything is
// fetched when it has no more, and stopped when the installer would take it.
TEST_F(DownloadTest, TheDocumentsDiskKeepsOneGibibyteFree) {
    constexpr qint64 kGiB = qint64(1) << 30;
    platform.freeSpace = kGiB + 100;
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    ASSERT_TRUE(downloadEnded());
    EXPECT_EQ(platform.freeSpaceAsked, QStringList{documents.path()});
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].first,
              QStringLiteral("Update failed: the installer would leave less than 1 GiB free on "
                             "the disk of the Documents folder; free some space and try again"));
    EXPECT_TRUE(documentFiles().isEmpty());

    for (const qint64 free : {kGiB, qint64(800) << 20}) {
        ended.clear();
        messages.list.clear();
        platform.freeSpace = free;
        const int requests = server.requestCount(QStringLiteral("/korvane.exe"));
        controller->downloadNewVersion(QStringLiteral("korvane.exe"));
        ASSERT_TRUE(downloadEnded());
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_EQ(messages.list[0].first,
                  QStringLiteral("Update failed: only %1 is free on the disk of the Documents "
                                 "folder %2, and a download leaves at least 1 GiB free; free some "
                                 "space and try again")
                      .arg(free == kGiB ? QStringLiteral("1 GiB") : QStringLiteral("800 MiB"),
                           QDir::toNativeSeparators(documents.path())));
        EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), requests);
        EXPECT_TRUE(documentFiles().isEmpty());
    }
    EXPECT_TRUE(platform.starts.isEmpty());
}

// A server that keeps sending slowly passes the silence guard but not the
// overall limit; a redirect loop ends as it does for the manifest.
TEST_F(DownloadTest, EndlessAnswersEndAndLeaveNoFile) {
    HttpRoute slow = HttpRoute::ok(kInstaller);
    slow.framing = HttpRoute::Framing::Chunked;
    slow.pieces = 30;
    slow.pieceDelayMs = 100;
    HttpRoute loop = HttpRoute::error(302);
    loop.headers.append({"Location", server.url(QStringLiteral("/korvane.exe")).toEncoded()});
    const std::pair<HttpRoute, QString> cases[] = {
        {slow,
         QStringLiteral("Update failed: the transfer took longer than 0.5 s; try again later")},
        {loop, QStringLiteral("Update failed: too many redirects (more than 5); the address may "
                              "lead round in a loop; check update/installerUrl in korvane.ini")},
    };
    controller->setTransferLimit(std::chrono::milliseconds(500));
    for (const auto& [route, text] : cases) {
        ended.clear();
        messages.list.clear();
        server.setRoute(QStringLiteral("/korvane.exe"), route);
        controller->downloadNewVersion(QStringLiteral("korvane.exe"));
        ASSERT_TRUE(downloadEnded());
        ASSERT_EQ(messages.list.size(), 1);
        EXPECT_EQ(messages.list[0].first, text);
        EXPECT_TRUE(documentFiles().isEmpty())
            << documentFiles().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(platform.starts.isEmpty());
}

TEST_F(DownloadTest, UnsafeNamesAreRefusedBeforeAnythingIsFetched) {
    // "" and "releases/" leave an empty last part, ".." and "a/.." name a folder, "C:evil.exe"
    // carries a drive prefix, and CON and NUL are reserved Windows device names, NUL even with an
    // ending.
    for (const char* name : {"", "releases/", "..", "a/..", "C:evil.exe", "x\\CON", "nul.exe"}) {
        messages.list.clear();
        controller->downloadNewVersion(QString::fromUtf8(name));
        EXPECT_FALSE(controller->isBusy()) << name;
        ASSERT_EQ(messages.list.size(), 1) << name;
        EXPECT_EQ(messages.list[0].second, Kind::Failure);
        EXPECT_TRUE(messages.list[0].first.startsWith(QStringLiteral("Update failed: ")));
    }
    // The route exists and would have answered, so a count of zero shows that the refusal came
    // before any request.
    EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), 0);
    EXPECT_EQ(ended.size(), 0);
}

TEST_F(DownloadTest, ASecondUpdateDuringADownloadStartsNoOther) {
    HttpRoute stalled = HttpRoute::ok(kInstaller);
    // The server holds back the second piece until releaseStalled, so the second call is certain
    // to meet a download that is still running.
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
    // Both names would be fetched from the same address, so a second download would raise this
    // count to 2.
    EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), 1);
    EXPECT_EQ(platform.starts.size(), 1);
}

TEST_F(DownloadTest, LeavingThePageMidDownloadLeavesNoFile) {
    HttpRoute stalled = HttpRoute::ok(kInstaller);
    stalled.pieces = 2;
    stalled.stallAfterPieces = 1;
    server.setRoute(QStringLiteral("/korvane.exe"), stalled);
    controller->downloadNewVersion(QStringLiteral("korvane.exe"));
    // The controller must be destroyed while a partial file exists and bytes have been received;
    // without these waits the empty folder below would prove nothing.
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1 && !documentFiles().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return controller->progress() > 0; }));
    // The folder is checked right after this, without running the event loop, so the partial file
    // must be removed during destruction and not by a later event.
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
    // Outside Windows, accepting an offer is silent: no download and no message.
    platform.windows = false;
    controller->acceptOffer(offer);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(messages.list.isEmpty());

    platform.windows = true;
    // On Windows an offer without an installer name is a failure the user is told about.
    offer.windowsFileName.reset();
    controller->acceptOffer(offer);
    EXPECT_FALSE(controller->isBusy());
    ASSERT_EQ(messages.list.size(), 1);
    EXPECT_EQ(messages.list[0].second, Kind::Failure);
    // A request would reach the server only after the call, so the test watches for a while that
    // none comes.
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return server.requestCount(QStringLiteral("/korvane.exe")) > 0; }));

    // The same controller must still work after the two offers that led nowhere, and the single
    // start below belongs to this one.
    offer.windowsFileName = QStringLiteral("korvane.exe");
    controller->acceptOffer(offer);
    ASSERT_TRUE(downloadEnded());
    EXPECT_EQ(platform.starts.size(), 1);
}
