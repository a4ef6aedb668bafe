#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "ui/bundled_image.h"
#include "ui/icons.h"

namespace {

TEST(BundledPng, SamePixelsAsQtsGeneralReaderReadAheadOrNot) {
    using namespace korvane::ui;
    const QStringList pictures{kCoverPicture, kProfilePicture, kLogoPicture};
    readBundledPngsAhead({kProfilePicture, kLogoPicture});
    // Read ahead the first time, read again the second.
    for (int round = 0; round < 2; ++round) {
        for (const QString& path : pictures) {
            SCOPED_TRACE(path.toStdString() + " round " + std::to_string(round));
            const QImage read = bundledPng(path);
            ASSERT_FALSE(read.isNull());
            const QImage reference(path);
            EXPECT_EQ(read.format(), reference.format());
            EXPECT_EQ(read, reference);
        }
    }
}

TEST(BundledPng, MissingOrNotPngGivesNullImage) {
    EXPECT_TRUE(korvane::ui::bundledPng(QStringLiteral(":/assets/images/none.png")).isNull());
    // A font is no picture, whatever the reader is told.
    EXPECT_TRUE(
        korvane::ui::bundledPng(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")).isNull());
}

}  // namespace
