#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <string>
#include <vector>

#include "store/shared_texts.h"

using namespace korvane::store;

namespace {

QString fresh(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Far more distinct texts than the tables have places, so that texts keep
// pushing each other out: whatever comes back must be the text of the bytes
// asked for, never one that sat in the same place before.
TEST(SharedTexts, AlwaysGiveTheTextOfTheBytesAskedFor) {
    std::vector<std::string> pool = {
        "", "Open", "Ölpumpe", "\xff\xfe broken", std::string(80, 'x'), std::string(80, 'x') + "y"};
    for (int i = 0; i < 3000; ++i) pool.push_back("Type " + std::to_string(i));
    QRandomGenerator rng(11);
    SharedTexts texts;
    for (int step = 0; step < 30000; ++step) {
        // Mostly the first few, so that some texts do come again.
        const auto& bytes = pool[rng.bounded(2) ? rng.bounded(8) : rng.bounded(int(pool.size()))];
        ASSERT_EQ(texts.text(bytes), fresh(bytes)) << bytes;
        ASSERT_EQ(texts.name(bytes), fresh(bytes)) << bytes;
    }
}

TEST(SharedTexts, ShareNamesAtOnceAndShortValuesOnceTheyCameTwice) {
    SharedTexts texts;
    EXPECT_EQ(texts.name("status").constData(), texts.name("status").constData());

    const QString first = texts.text("Closed"), second = texts.text("Closed"),
                  third = texts.text("Closed");
    EXPECT_NE(first.constData(), second.constData());
    EXPECT_EQ(second.constData(), third.constData());
}

}  // namespace
