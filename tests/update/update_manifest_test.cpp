/*
 * Checks the update rules that need no network: decoding and parsing a manifest, reading an offer
 * from it, reducing an installer path to a file name, judging addresses and formatting progress.
 * The manifest takes two steps, parseManifest for the JSON object and then readOffer for its
 * fields, and the tests keep apart which of the two refuses. Most tests are tables of input and
 * expected result, so a new rule usually means a new row.
 */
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

// 0.2 is not newer and 0.21 is, so the running version must lie from 0.2 up to, but not including,
// 0.21. Versions compare as numbers: 0.19 is below 0.2, although 19 is above 2. A version that is
// a string, null or absent is not newer, even "0.3". The text keeps the kind of number: 1 stays
// "1", 1.0 stays "1.0", and 2e0 becomes "2.0".
INSTANTIATE_TEST_SUITE_P(
    Cases, OfferRule,
    ::testing::Values(OfferCase{R"({"version": 0.2, "description": []})", "0.2", false},
                      OfferCase{R"({"version": 0.19, "description": []})", "0.19", false},
                      OfferCase{R"({"version": 0.21, "description": []})", "0.21", true},
                      OfferCase{R"({"version": 0.3, "description": []})", "0.3", true},
                      OfferCase{R"({"version": 1, "description": []})", "1", true},
                      OfferCase{R"({"version": 1.0, "description": []})", "1.0", true},
                      OfferCase{R"({"version": 2e0, "description": []})", "2.0", true},
                      OfferCase{R"({"version": "0.3", "description": []})", "0.3", false},
                      OfferCase{R"({"description": []})", "", false},
                      OfferCase{R"({"version": null, "description": []})", "null", false}));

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
