#include "update/update_manifest.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

using namespace korvane::update;

namespace {
// Runs both steps on input that is expected to be sound. A failure is recorded with EXPECT and an
// empty offer returned, because ASSERT cannot be used in a function that returns a value; the
// caller's own checks then go on without touching a missing result.
UpdateOffer offerFor(const char* json) {
    const auto manifest = parseManifest(QString::fromUtf8(json));
    EXPECT_TRUE(manifest.has_value()) << json;
    if (!manifest) return {};
    const auto offer = readOffer(*manifest);
    EXPECT_TRUE(offer.has_value()) << json;
    return offer.value_or(UpdateOffer{});
}
}  // namespace

struct OfferCase {
    const char* json;
    const char* versionText;
    bool newer;
};

class OfferRule : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferRule, ComparesTheVersionAsANumberAndWritesItsText) {
    const UpdateOffer offer = offerFor(GetParam().json);
    EXPECT_EQ(offer.versionText, QString::fromUtf8(GetParam().versionText)) << GetParam().json;
    EXPECT_EQ(offer.newer, GetParam().newer) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfferRule,
    ::testing::Values(OfferCase{R"({"version": 0.2, "description": []})", "0.2", false},
                      OfferCase{R"({"version": 0.19, "description": []})", "0.19", false},
                      OfferCase{R"({"version": 0.21, "description": []})", "0.21", true},
                      OfferCase{R"({"version": 0.3, "description": []})", "0.3", true},
                      OfferCase{R"({"version": 1, "description": []})", "1", true},
                      OfferCase{R"({"version": 1.0, "description": []})", "1.0", true},
                      OfferCase{R"({"version": 2e0, "description": []})", "2.0", true},
                      OfferCase{R"({"version": -1e300, "description": []})", "-1.0e+300", false},
                      // 32 characters, the longest taken
                      OfferCase{
                          R"({"version": 0.300000000000000000000000000000, "description": []})",
                          "0.3", true}));

// Refused, with a reason that names the key, before anything is compared or
// converted: a huge number would never be written in full anywhere.
TEST(Manifest, RefusesAVersionThatIsNotAShortFiniteNumber) {
    const QString tooLong = QStringLiteral(
        "the manifest's version is longer than 32 characters; it must be a number such as 0.3");
    const QString notFinite = QStringLiteral(
        "the manifest's version is not a finite number; it must be a number such as 0.3");
    const QString notANumber =
        QStringLiteral("the manifest's version is not a number; it must be a number such as 0.3");
    const std::pair<QString, QString> cases[] = {
        {QString(500'000, u'9'), tooLong},
        {QStringLiteral("0.") + QString(31, u'3'), tooLong},
        {QStringLiteral("1e400"), notFinite},
        {QStringLiteral("-1e400"), notFinite},
        {QStringLiteral("1e-400"),
         QStringLiteral("the manifest's version is too close to 0 to be read; it must be a "
                        "number such as 0.3")},
        {QStringLiteral("\"0.3\""), notANumber},
        {QStringLiteral("\"%1\"").arg(QString(500'000, u'9')), notANumber},
        {QStringLiteral("null"), notANumber},
        {QStringLiteral("[0.3]"), notANumber},
    };
    for (const auto& [version, reason] : cases) {
        SCOPED_TRACE(version.left(40).toStdString());
        const auto manifest =
            parseManifest(QStringLiteral(R"({"version": %1, "description": []})").arg(version));
        const auto offer =
            manifest ? readOffer(*manifest)
                     : std::expected<UpdateOffer, QString>(std::unexpected(manifest.error()));
        ASSERT_FALSE(offer.has_value());
        EXPECT_EQ(offer.error(), reason);
    }
    const auto missing = parseManifest(QStringLiteral(R"({"description": []})"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(readOffer(*missing).error(),
              QStringLiteral("the manifest's version is missing; it must be a number such as 0.3"));
    // Only the top level's version counts.
    const QString nested = QStringLiteral(R"({"version": 0.3, "description": [{"version": 0.%1}],
                                             "other": {"version": 0.%1}})")
                               .arg(QString(40, u'1'));
    EXPECT_EQ(offerFor(nested.toUtf8().constData()).versionText, QStringLiteral("0.3"));
}

TEST(Manifest, ShowsAtMost200NotesEachCutAt1000Characters) {
    QByteArray many = R"({"version": 0.3, "description": [)";
    for (int i = 0; i < 262'000; ++i) many += i ? ",\"a\"" : "\"a\"";
    many += "]}";
    ASSERT_LT(many.size(), kManifestLimitBytes);
    const UpdateOffer crowded = offerFor(many.constData());
    ASSERT_EQ(crowded.notes.size(), 201);
    EXPECT_EQ(crowded.notes.first(), QStringLiteral("a"));
    EXPECT_EQ(crowded.notes[199], QStringLiteral("a"));
    EXPECT_EQ(crowded.notes.last(), QStringLiteral("\u2026and 261800 more"));

    const QString emoji = QStringLiteral("\U0001F527");  // two UTF-16 units
    const QString exactly = QString(1000, u'x');
    const QString json =
        QStringLiteral(R"({"version": 0.3, "description": ["%1", "%2", "%3", %4]})")
            .arg(exactly, QString(5000, u'y'), QString(999, u'z') + emoji,
                 QStringLiteral("[%1]").arg(QStringList(1500, QStringLiteral("1")).join(u',')));
    const UpdateOffer cut = offerFor(json.toUtf8().constData());
    ASSERT_EQ(cut.notes.size(), 4);
    EXPECT_EQ(cut.notes[0], exactly);
    EXPECT_EQ(cut.notes[1], QString(1000, u'y') + QChar(0x2026));
    // Never half a character.
    EXPECT_EQ(cut.notes[2], QString(999, u'z') + QChar(0x2026));
    EXPECT_EQ(cut.notes[3].size(), 1001);
}

TEST(Manifest, NotesKeepOrderAndTextForms) {
    // Notes that are not strings are turned into text: 2.0 keeps its ".0" at the top level, but
    // inside a nested object 1.0 is written as 1. The "version" inside "other" must not be taken
    // for the manifest's own.
    const UpdateOffer offer = offerFor(
        R"({"description": ["Faster search", 2, 2.0, true, {"v": 1.0}], "version": 0.3,
            "other": {"version": 1}, "windows_file_name": "a/korvane.exe"})");
    EXPECT_EQ(offer.notes, (QStringList{QStringLiteral("Faster search"), QStringLiteral("2"),
                                        QStringLiteral("2.0"), QStringLiteral("true"),
                                        QStringLiteral("{\"v\":1}")}));
    EXPECT_EQ(offer.versionText, QStringLiteral("0.3"));
    EXPECT_EQ(offer.windowsFileName, QStringLiteral("a/korvane.exe"));

    EXPECT_TRUE(offerFor(R"({"version": 0.3, "description": []})").notes.isEmpty());
    // A name that is not a string counts as absent and does not spoil the offer, which offerFor
    // still expects to be readable.
    EXPECT_FALSE(offerFor(R"({"version": 0.3, "description": [], "windows_file_name": 5})")
                     .windowsFileName.has_value());
}

TEST(Manifest, RefusesWhatIsNotAManifest) {
    for (const char* text : {"", "not json", "[1, 2]", "\"text\"", R"({"version": 0.3,)"})
        EXPECT_FALSE(parseManifest(QString::fromUtf8(text)).has_value()) << text;
    // These are sound JSON objects, so parsing must succeed; reading fails because the description
    // is absent or is not an array.
    for (const char* text : {R"({"version": 0.3})", R"({"version": 0.3, "description": "notes"})",
                             R"({"version": 0.3, "description": {"0": "a"}})"}) {
        const auto manifest = parseManifest(QString::fromUtf8(text));
        ASSERT_TRUE(manifest.has_value()) << text;
        EXPECT_FALSE(readOffer(*manifest).has_value()) << text;
    }
}

// Refused when read, with the reason, so that no "Update" is offered for it;
// hidden characters are shown written out.
TEST(Manifest, RefusesAnInstallerNameTheDownloadWouldRefuse) {
    // The doubled backslash puts a JSON escape into the manifest, not the character itself. The
    // reason quotes only the last part of the path, so "dl/.." is reported as "..", while
    // "releases/" has an empty last part and gets a reason of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"setup\\u202Eexe.txt", "unsafe installer file name \"setup\\u202Eexe.txt\""},
        {"dl/..", "unsafe installer file name \"..\""},
        {"korvane.msi", "unsafe installer file name \"korvane.msi\""},
        {"releases/", "the manifest names no installer file"},
    };
    for (const auto& [name, reason] : cases) {
        const QString json =
            QStringLiteral(R"({"version": 0.3, "description": [], "windows_file_name": "%1"})")
                .arg(QString::fromUtf8(name));
        const auto manifest = parseManifest(json);
        ASSERT_TRUE(manifest.has_value()) << name;
        const auto offer = readOffer(*manifest);
        ASSERT_FALSE(offer.has_value()) << name;
        EXPECT_EQ(offer.error(), QStringLiteral("the manifest's windows_file_name is refused: ") +
                                     QString::fromUtf8(reason));
    }
}

TEST(Manifest, DecodesByTheContentTypesCharset) {
    // In UTF-8 the é is the two bytes C3 A9. Read as Latin-1 they become two characters, the
    // mojibake expected below wherever the charset is absent, unknown or Latin-1.
    const QByteArray utf8 = QStringLiteral("{\"description\": [\"Caf\u00e9\"]}").toUtf8();
    const QString cafe = QStringLiteral("Caf\u00e9");
    const QString mojibake = QStringLiteral("Caf\u00c3\u00a9");
    const std::pair<const char*, QString> cases[] = {
        {"application/json; charset=utf-8", cafe},
        {"application/json;charset=\"UTF-8\"", cafe},
        {"application/json", mojibake},
        {"", mojibake},
        {"application/json; charset=x-unknown", mojibake},
        {"application/json; charset=iso-8859-1", mojibake},
    };
    for (const auto& [type, note] : cases)
        EXPECT_EQ(decodeBody(utf8, type), QStringLiteral("{\"description\": [\"%1\"]}").arg(note))
            << type;
    // The word "locale" must not select the machine's own encoding; the result is Latin-1 as for
    // an unknown charset.
    EXPECT_EQ(decodeBody(QStringLiteral("\u00e9").toUtf8(), "text/plain; charset=locale"),
              QStringLiteral("\u00c3\u00a9"));
}

TEST(InstallerFileName, KeepsTheLastPartAndRefusesUnsafeNames) {
    // Both slashes separate parts, on every platform. "console.exe" only begins like the device
    // name CON and is kept.
    const std::pair<const char*, const char*> kept[] = {
        {"korvane.exe", "korvane.exe"},
        {"releases/0.3/korvane.exe", "korvane.exe"},
        {"releases\\0.3\\korvane.exe", "korvane.exe"},
        {"a/b\\c/korvane setup.exe", "korvane setup.exe"},
        {"console.exe", "console.exe"},
        {"Korvane-Setup.EXE", "Korvane-Setup.EXE"},
    };
    for (const auto& [given, name] : kept)
        EXPECT_EQ(installerFileName(QString::fromUtf8(given)), QString::fromUtf8(name)) << given;

    for (const char* given : {"", "releases/", "releases\\", ".", "..", "a/..", "a\\..",
                              "C:korvane.exe", "korvane.exe:stream", "CON", "nul.exe", "Com1",
                              "lpt9.txt", "AUX ", "korvane.exe.", "korvane.exe ", "kor\tvane.exe",
                              // not a program, or not the ending it shows
                              "korvane.msi", "korvane", "korvane.exe.txt", "setup\u202Eexe.txt",
                              "setup\u202Dx.exe", "a\u2066b.exe", "a\u2069.exe", "a\u202A.exe"})
        EXPECT_FALSE(installerFileName(QString::fromUtf8(given)).has_value()) << given;
}

TEST(UpdateUrl, HttpsOrPlainHttpToThisMachineOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example.com/version.json", true},
        {"HTTPS://updates.example.com/version.json", true},
        {"http://127.0.0.1:8080/version.json", true},
        {"http://[::1]:8080/version.json", true},
        {"http://localhost/version.json", true},
        {"http://updates.example.com/version.json", false},
        {"http://127.0.0.1.example.com/version.json", false},
        {"ftp://127.0.0.1/version.json", false},
        {"file:///tmp/version.json", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedUpdateUrl(QUrl(QString::fromUtf8(url))), allowed) << url;
}

TEST(Progress, LogLineAndUnknownTotals) {
    // 512 of 2048 is 25, written with one decimal as "25.0%", while 1 of 3 keeps all its digits.
    // With a total of 0 or -1 there is no percentage, and the line stops after the total.
    EXPECT_EQ(progressLogLine(512, 2048), QStringLiteral("Rec: 512 , Total: 2048, 25.0%"));
    EXPECT_EQ(progressLogLine(1, 3), QStringLiteral("Rec: 1 , Total: 3, 33.33333333333333%"));
    EXPECT_EQ(progressLogLine(700, -1), QStringLiteral("Rec: 700 , Total: -1"));
    EXPECT_EQ(progressLogLine(0, 0), QStringLiteral("Rec: 0 , Total: 0"));
    EXPECT_FALSE(progressPercent(10, -1).has_value());
    EXPECT_FALSE(progressPercent(10, 0).has_value());
    EXPECT_EQ(megabytesText(0), QStringLiteral("0.0 MB"));
    // 12,900,000 / 1,048,576 is about 12.30; dividing by a million would give 12.9.
    EXPECT_EQ(megabytesText(12'900'000), QStringLiteral("12.3 MB"));
}
