// The title font: finding it in a stylesheet, checking it, fetching it once.
#include <gtest/gtest.h>

#include <QFuture>
#include <QTcpServer>
#include <QTest>
#include <algorithm>

#include "core/app_settings.h"
#include "pdf_probe.h"
#include "report/schedule_report.h"
#include "report/title_font_loader.h"
#include "report/truetype_check.h"
#include "support/http_server.h"
#include "support/qt_printers.h"

using namespace korvane;
using namespace korvane::report;
using korvane::testing::HttpRoute;
using korvane::testing::HttpServer;

namespace {

// Checks how a report gets its title font: picking an address from a stylesheet, telling a
// TrueType font from other data, and downloading it from a local HTTP server while reports are
// made. The download tests put the server's address into the application settings, start reports
// and look in the finished PDFs for the embedded font. Settings and loader are shared by the whole
// process, so the fixture resets both around each test. A download that fails must still give a
// report, with its title in the fallback font.
const QStringList kRow = {QStringLiteral("MS-7"),
                          QStringLiteral("Weekly"),
                          QStringLiteral("Boiler crew"),
                          QStringLiteral("Low"),
                          QStringLiteral("2"),
                          QStringLiteral("Open"),
                          QStringLiteral("Bleed the radiators")};

bool titleIsEmbedded(const QByteArray& pdf) {
    const auto fonts = korvane::testing::pdfFonts(pdf);
    return std::ranges::any_of(fonts, [](const auto& f) {
        return f.name == QLatin1String("Nunito-ExtraLight") && f.embedded;
    });
}

// Waits up to 15 seconds with the event loop running, so queued network events can be handled
// meanwhile. A timeout and a future that finished without a result both give empty bytes.
QByteArray waitForReport(QFuture<QByteArray> report) {
    if (!QTest::qWaitFor([&] { return report.isFinished(); }, 15000)) return {};
    // A finished future may hold no result, for instance after a cancel, and result() must not be
    // asked then.
    return report.resultCount() > 0 ? report.result() : QByteArray();
}

}  // namespace

TEST(TitleFontStylesheet, FindsTheFirstTrueTypeAddress) {
    const QUrl base(QStringLiteral("https://fonts.example.test/css2?family=Nunito:wght@200"));
    // A plain-text stylesheet from this machine may name fonts here, or over HTTPS.
    const QUrl local(QStringLiteral("http://127.0.0.1:8080/css2"));
    struct Case {
        const char* css;
        const char* expected;
        const QUrl* stylesheet = nullptr;  // `base` when not given
    };
    const Case cases[] = {
        {"@font-face { src: url(https://cdn.example.test/n/v26/abc.ttf) format('truetype'); }",
         "https://cdn.example.test/n/v26/abc.ttf"},
        {"src: url(\"https://cdn.example.test/a.woff2\") format(\"woff2\"), "
         "url('https://cdn.example.test/a.ttf') "
         "format('truetype');",
         "https://cdn.example.test/a.ttf"},
        {"src: url(/fonts/a.ttf);", "https://fonts.example.test/fonts/a.ttf"},
        {"src: url(https://cdn.example.test/a) format('truetype'); src: "
         "url(https://cdn.example.test/b.ttf)",
         "https://cdn.example.test/a"},
        {"src: url(https://cdn.example.test/a.woff2) format('woff2');", ""},
        {"src: url(http://cdn.example.test/a.ttf) format('truetype');",
         ""},  // no step down from https
        {"src: url(file:///etc/passwd) format('truetype');", ""},
        {"not a stylesheet at all", ""},
        {"src: url(/a.ttf);", "http://127.0.0.1:8080/a.ttf", &local},
        {"src: url(https://cdn.example.test/a.ttf);", "https://cdn.example.test/a.ttf", &local},
        {"src: url(http://cdn.example.test/a.ttf);", "", &local},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            firstTrueTypeUrl(QByteArray(c.css), c.stylesheet ? *c.stylesheet : base).toString(),
            QString::fromLatin1(c.expected))
            << c.css;
}

TEST(TitleFontCheck, AcceptsTheFontAndRejectsWhatIsNotOne) {
    const QByteArray font = korvane::testing::titleFontBytes();
    if (font.isEmpty()) GTEST_SKIP() << "title font package not fetched";
    EXPECT_TRUE(looksLikeTrueType(font));

    QByteArray otto = font;
    // The first four bytes name the kind of font; OTTO marks OpenType with compact outlines in
    // place of TrueType ones.
    otto.replace(0, 4, "OTTO");
    QByteArray hugeTableCount = font;
    // Byte 4 is the high byte of the table count. 0x7F there claims at least 32512 tables, whose
    // directory records of 16 bytes each would take about 520 kB.
    hugeTableCount[4] = char(0x7F);
    // The halved font keeps its head and directory but lacks table data that the directory lists;
    // the 12-byte one ends just before the directory starts.
    const QList<std::pair<const char*, QByteArray>> bad = {
        {"empty", QByteArray()},
        {"html", QByteArray("<!doctype html><html>Not found</html>")},
        {"compact font format", otto},
        {"cut short", font.left(font.size() / 2)},
        {"directory beyond the data", hugeTableCount},
        {"header only", font.left(12)},
    };
    for (const auto& [name, bytes] : bad) EXPECT_FALSE(looksLikeTrueType(bytes)) << name;
}

// Each test points the settings at its own server and starts without a held font.
class TitleFontDownload : public ::testing::Test {
protected:
    // Also called in the middle of the failure tests to put the routes and the time limit back, so
    // it has to work on a server already in use.
    void SetUp() override {
        m_font = korvane::testing::titleFontBytes();
        if (m_font.isEmpty()) GTEST_SKIP() << "title font package not fetched";
        ASSERT_TRUE(m_server.isListening());
        // The loader outlives a test. A font held from an earlier one would be used without any
        // request, and the request counts would be wrong.
        TitleFontLoader::instance().forgetFont();
        TitleFontLoader::instance().setTimeout(std::chrono::seconds(10));
        m_server.setRoute(QStringLiteral("/nunito.ttf"), HttpRoute::ok(m_font, "font/ttf"));
        m_server.setRoute(
            QStringLiteral("/css2"),
            HttpRoute::ok("@font-face {\n  font-family: 'Nunito';\n  src: url(" +
                              m_server.url(QStringLiteral("/nunito.ttf")).toEncoded() +
                              ") format('truetype');\n}\n",
                          "text/css"));
    }
    void TearDown() override {
        // Lets go of answers still held back before the shared font and settings are cleared for
        // the next test.
        m_server.releaseStalled();
        TitleFontLoader::instance().forgetFont();
        core::AppSettings::setCurrent({});
    }
    // Replaces the whole settings object, so everything but the font address returns to its
    // default.
    void useAddress(const QUrl& url) {
        core::AppSettings settings;
        settings.fonts.reportTitleFontUrl = url.toString();
        core::AppSettings::setCurrent(settings);
    }

    HttpServer m_server;
    QByteArray m_font;
};

TEST_F(TitleFontDownload, StylesheetAnswerLeadsToTheFontFetchedOnceForManyReports) {
    useAddress(m_server.url(QStringLiteral("/css2")));
    // Two presses of "Print" while the download runs share it.
    auto first = generateSchedulePdf(kRow);
    auto second = generateSchedulePdf(kRow);
    EXPECT_TRUE(titleIsEmbedded(waitForReport(first)));
    EXPECT_TRUE(titleIsEmbedded(waitForReport(second)));
    // A later report uses the font in memory.
    EXPECT_TRUE(titleIsEmbedded(waitForReport(generateSchedulePdf(kRow))));
    // Three reports, two of them started together, add up to one request for the stylesheet and
    // one for the font.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/css2")), 1);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/nunito.ttf")), 1);
    // Asks for a format the writer can embed.
    EXPECT_TRUE(m_server.lastRequestHead(QStringLiteral("/css2")).contains("User-Agent: Korvane"));
}

TEST_F(TitleFontDownload, FontAddressIsFetchedDirectly) {
    useAddress(m_server.url(QStringLiteral("/nunito.ttf")));
    EXPECT_TRUE(titleIsEmbedded(waitForReport(generateSchedulePdf(kRow))));
    // A font as the first answer is used as it is, with no stylesheet asked for on the way.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/css2")), 0);
}

struct FailureCase {
    const char* name;
    // Runs after SetUp, so it has to replace no more than the one route that should fail.
    std::function<void(HttpServer&)> breakIt;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class TitleFontFailure : public TitleFontDownload,
                         public ::testing::WithParamInterface<FailureCase> {};

// Any failure sets the title in Helvetica, keeps nothing, and the next report tries again.
TEST_P(TitleFontFailure, TitleFallsBackAndTheNextReportTriesAgain) {
    useAddress(m_server.url(QStringLiteral("/css2")));
    // Half a second in place of ten keeps the stalled case short, and the limit must be set before
    // the report starts the download.
    TitleFontLoader::instance().setTimeout(std::chrono::milliseconds(500));
    GetParam().breakIt(m_server);

    const QByteArray report = waitForReport(generateSchedulePdf(kRow));
    ASSERT_FALSE(report.isEmpty()) << "the report is still made";
    EXPECT_FALSE(titleIsEmbedded(report));
    const QString text = korvane::testing::pdfText(report);
    // The fallback changes the font and not the wording, so the title must still be readable in
    // full.
    EXPECT_TRUE(text.contains(QStringLiteral("Maintenance Schedule Details")));

    // Restores both good routes and the ten-second limit, so the second report does not run under
    // the short one.
    SetUp();  // the server answers properly again
    m_server.releaseStalled();
    EXPECT_TRUE(titleIsEmbedded(waitForReport(generateSchedulePdf(kRow))));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TitleFontFailure,
    ::testing::Values(
        FailureCase{
            "stylesheet_404",
            [](HttpServer& s) { s.setRoute(QStringLiteral("/css2"), HttpRoute::error(404)); }},
        FailureCase{"font_500",
                    [](HttpServer& s) {
                        s.setRoute(QStringLiteral("/nunito.ttf"), HttpRoute::error(500));
                    }},
        FailureCase{"font_is_garbage",
                    [](HttpServer& s) {
                        // Status and content type are those of a good font, so the bytes
                        // themselves have to give it away.
                        s.setRoute(QStringLiteral("/nunito.ttf"),
                                   HttpRoute::ok(QByteArray(4096, 'x'), "font/ttf"));
                    }},
        FailureCase{"no_truetype_in_stylesheet",
                    [](HttpServer& s) {
                        s.setRoute(QStringLiteral("/css2"),
                                   HttpRoute::ok("src: url(a.woff2) format('woff2');"));
                    }},
        FailureCase{"font_cut_short",
                    [](HttpServer& s) {
                        HttpRoute cut =
                            HttpRoute::ok(korvane::testing::titleFontBytes(), "font/ttf");
                        // The answer begins like a good one and breaks off 1000 bytes before the
                        // font's end.
                        cut.framing = HttpRoute::Framing::CutShort;
                        cut.cutShortBy = 1000;
                        s.setRoute(QStringLiteral("/nunito.ttf"), cut);
                    }},
        FailureCase{"font_larger_than_10_MiB",
                    [](HttpServer& s) {
                        // A sound font head: only the size gives it away.
                        HttpRoute huge = HttpRoute::ok(
                            korvane::testing::titleFontBytes() + QByteArray(10 * 1024 * 1024, '\0'),
                            "font/ttf");
                        // A chunked answer carries no length in its head, so the limit has to be
                        // noticed while the data arrives.
                        huge.framing = HttpRoute::Framing::Chunked;
                        huge.pieces = 16;
                        s.setRoute(QStringLiteral("/nunito.ttf"), huge);
                    }},
        FailureCase{"font_stalls_past_the_time_limit",
                    [](HttpServer& s) {
                        HttpRoute slow =
                            HttpRoute::ok(korvane::testing::titleFontBytes(), "font/ttf");
                        slow.pieces = 4;
                        // One of four pieces is sent and then nothing more, so the time limit has
                        // to end a download that has already begun.
                        slow.stallAfterPieces = 1;
                        s.setRoute(QStringLiteral("/nunito.ttf"), slow);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleFontDownload, NoServerListening) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Listening first lets the system pick a free port; closing it again leaves a port number
    // where a connection finds no server.
    closed.close();
    useAddress(QUrl(QStringLiteral("http://127.0.0.1:%1/css2").arg(port)));
    const QByteArray report = waitForReport(generateSchedulePdf(kRow));
    ASSERT_FALSE(report.isEmpty());
    EXPECT_FALSE(titleIsEmbedded(report));
}
