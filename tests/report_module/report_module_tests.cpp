#include <gtest/gtest.h>

#include <QTest>

#include "core/app_settings.h"
#include "report/report_module.h"
#include "support/http_server.h"

namespace {

using korvane::core::AppSettings;
using korvane::testing::HttpRoute;
using korvane::testing::HttpServer;

// The module makes the PDF with this process's settings, not a blank copy of
// its own: the title font is asked of the address set here.
TEST(ReportModule, MakesThePdfWithTheApplicationsSettings) {
    HttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setRoute(QStringLiteral("/title.ttf"), HttpRoute::error(404));
    AppSettings settings;
    settings.fonts.reportTitleFontUrl = server.url(QStringLiteral("/title.ttf")).toString();
    AppSettings::setCurrent(settings);

    auto pdf = korvane::report::generateSchedulePdfThroughModule(
        {QStringLiteral("T-1"), QStringLiteral("Weekly"), QStringLiteral("Crew A"),
         QStringLiteral("High"), QStringLiteral("2"), QStringLiteral("Open"),
         QStringLiteral("Check the pump")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf.isFinished(); }, 30000));
    ASSERT_EQ(pdf.resultCount(), 1);
    EXPECT_TRUE(pdf.result().startsWith("%PDF")) << pdf.result().left(40).toStdString();
    EXPECT_GE(server.requestCount(QStringLiteral("/title.ttf")), 1);
    AppSettings::setCurrent({});
}

}  // namespace
