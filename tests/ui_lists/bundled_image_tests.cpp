#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <QPixmap>

#include "ui/bundled_image.h"
#include "ui/icons.h"

namespace {

// The same image as Qt's general reader gives.
TEST(BundledPng, SameImageAsQtsGeneralReader) {
    using namespace korvane::ui;
    initResources();
    for (const QString& path : {kLogoPicture, kProfilePicture, kCoverPicture}) {
        SCOPED_TRACE(path.toStdString());
        const QImage read = bundledPng(path);
        ASSERT_FALSE(read.isNull());
        const QImage reference(path);
        EXPECT_EQ(read.format(), reference.format());
        EXPECT_EQ(read, reference);
        EXPECT_EQ(read.colorSpace(), reference.colorSpace());
        EXPECT_EQ(read.textKeys(), reference.textKeys());
        for (const QString& key : reference.textKeys())
            EXPECT_EQ(read.text(key), reference.text(key));
    }
}

// The pixmap is what converting Qt's own reading gives, asked once or again
// (the second time from the cache).
TEST(BundledPng, PixmapSameAsConvertedAtRunTime) {
    using namespace korvane::ui;
    initResources();
    for (const QString& path : {kLogoPicture, kProfilePicture, kCoverPicture}) {
        SCOPED_TRACE(path.toStdString());
        const QImage reference = QPixmap::fromImage(QImage(path)).toImage();
        ASSERT_FALSE(reference.isNull());
        for (int ask = 0; ask < 2; ++ask) {
            const QImage shown = bundledPixmap(path).toImage();
            EXPECT_EQ(shown.format(), reference.format());
            EXPECT_EQ(shown, reference);
        }
    }
    EXPECT_TRUE(bundledPixmap(QStringLiteral(":/assets/images/none.png")).isNull());
}

TEST(BundledPng, MissingOrNotPngGivesNullImage) {
    EXPECT_TRUE(korvane::ui::bundledPng(QStringLiteral(":/assets/images/none.png")).isNull());
    // A font is no picture, whatever the reader is told.
    EXPECT_TRUE(
        korvane::ui::bundledPng(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")).isNull());
}

}  // namespace
