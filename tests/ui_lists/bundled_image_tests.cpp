#include <gtest/gtest.h>

#include <QImage>

#include "ui/bundled_image.h"
#include "ui/icons.h"

namespace {

TEST(BundledPng, SamePixelsAsQtsGeneralReader) {
    korvane::ui::initResources();
    for (const char* name : {"Korvane.png", "profile_pic.png", "logo.png"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(":/assets/images/") + QLatin1String(name);
        const QImage read = korvane::ui::bundledPng(path);
        ASSERT_FALSE(read.isNull());
        const QImage reference(path);
        EXPECT_EQ(read.format(), reference.format());
        EXPECT_EQ(read, reference);
    }
}

TEST(BundledPng, MissingOrNotPngGivesNullImage) {
    EXPECT_TRUE(korvane::ui::bundledPng(QStringLiteral(":/assets/images/none.png")).isNull());
    // A font is no picture, whatever the reader is told.
    EXPECT_TRUE(
        korvane::ui::bundledPng(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")).isNull());
}

}  // namespace
