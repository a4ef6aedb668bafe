#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>
#include <algorithm>

#include "store/value.h"

using namespace korvane::store;

namespace {

// The flat fields must behave exactly as the name -> value map they replace:
// the same order of iteration, the same replacing insert, look-ups that do not
// depend on whether a name's text is shared. Random edits on both, compared
// after each step; 20 names push it past the short-scan size.
TEST(Fields, BehaveAsASortedMapUnderRandomEdits) {
    QStringList names;
    for (int i = 0; i < 20; ++i) names << QStringLiteral("f%1").arg((i * 7) % 20);
    names << QString() << QStringLiteral("Z") << QStringLiteral("é");
    QRandomGenerator rng(7);
    Fields fields;
    QMap<QString, Value> map;
    for (int step = 0; step < 2000; ++step) {
        // A copy of the text, so matches by content are exercised too.
        QString n = names.at(rng.bounded(int(names.size())));
        n.detach();
        const Value v{qint64(step)};
        switch (rng.bounded(5)) {
            case 0:
            case 1:
                fields.insert(n, v);
                map.insert(n, v);
                break;
            case 2:
                EXPECT_EQ(fields.remove(n), map.remove(n));
                break;
            case 3:
                fields[n] = v;
                map[n] = v;
                break;
            case 4: {
                const Fields copy = fields;  // shared until changed
                fields.insert(n, Value(-1));
                EXPECT_FALSE(copy.contains(n) && copy.value(n) == Value(-1));
                fields = copy;
                break;
            }
        }
        ASSERT_EQ(fields.size(), map.size()) << step;
        ASSERT_EQ(fields.keys(), map.keys()) << step;
        auto m = map.cbegin();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it, ++m)
            ASSERT_TRUE(it.value() == m.value()) << step;
        for (const auto& probe : names) {
            ASSERT_EQ(fields.contains(probe), map.contains(probe)) << step;
            ASSERT_TRUE(fields.value(probe) == map.value(probe)) << step;
        }
    }
}

TEST(Fields, EqualityAndBuildingFromEntries) {
    const Fields a{{QStringLiteral("b"), Value(2)}, {QStringLiteral("a"), Value(1)}};
    const Fields b{{QStringLiteral("a"), Value(1.0)}, {QStringLiteral("b"), Value(2)}};
    EXPECT_EQ(a, b);  // the store's equality of values, whatever order they came in
    EXPECT_NE(a, (Fields{{QStringLiteral("a"), Value(1)}}));

    // Entries in any order, a name given twice: name order, the last one kept.
    const Fields built = Fields::fromEntries({{QStringLiteral("c"), Value(1)},
                                              {QStringLiteral("a"), Value(1)},
                                              {QStringLiteral("c"), Value(2)},
                                              {QStringLiteral("b"), Value(2)},
                                              {QStringLiteral("a"), Value(3)}});
    EXPECT_EQ(built.keys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(built.value(QStringLiteral("a")), Value(3));
    EXPECT_EQ(built.value(QStringLiteral("c")), Value(2));
}

// Entries built from the store's bytes come in any order, a map value with
// thousands of names among them; each case is checked against a map filled
// in arrival order, where a repeated name keeps its last value.
TEST(Fields, FromEntriesOrdersAnySizeAndKeepsTheLastOfARepeatedName) {
    enum class Arrival { Shuffled, Ordered, Reversed };
    const struct {
        int count;
        Arrival arrival;
    } cases[] = {{5, Arrival::Shuffled},    {16, Arrival::Reversed},  {17, Arrival::Shuffled},
                 {5000, Arrival::Shuffled}, {5000, Arrival::Ordered}, {5000, Arrival::Reversed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " names, arrival " << int(c.arrival));
        // About one name in three arrives twice or more.
        QList<QString> names;
        for (int i = 0; i < c.count; ++i) names << QStringLiteral("k%1").arg(i * 2 / 3);
        if (c.arrival == Arrival::Shuffled) {
            QRandomGenerator rng(uint(c.count));
            for (qsizetype i = names.size() - 1; i > 0; --i)
                names.swapItemsAt(i, rng.bounded(int(i + 1)));
        } else {
            std::sort(names.begin(), names.end());
            if (c.arrival == Arrival::Reversed) std::reverse(names.begin(), names.end());
        }
        QList<Fields::Entry> entries;
        QMap<QString, Value> want;
        for (qsizetype i = 0; i < names.size(); ++i) {
            entries.append({names.at(i), Value(qint64(i))});
            want.insert(names.at(i), Value(qint64(i)));
        }
        const Fields built = Fields::fromEntries(std::move(entries));
        ASSERT_EQ(built.keys(), want.keys());
        auto w = want.cbegin();
        for (auto it = built.cbegin(); it != built.cend(); ++it, ++w)
            ASSERT_EQ(it.value(), w.value()) << it.key().toStdString();
    }
}

// The documents of a read each hold a stretch of one shared array. Each must
// look like fields of its own: its entries only, its own changes, and copies
// and moves that stay whole after the shared array is gone.
TEST(Fields, StretchesOfASharedArrayActAsFieldsOfTheirOwn) {
    const auto entry = [](const char* name, int v) {
        return Fields::Entry{QString::fromLatin1(name), Value(v)};
    };
    QList<Fields::Entry> shared{entry("a", 1), entry("b", 2), entry("a", 3), entry("c", 4),
                                entry("d", 5)};
    Fields first = Fields::fromStretch(shared, 0, 2);
    Fields middle = Fields::fromStretch(shared, 2, 2);
    const Fields empty = Fields::fromStretch(shared, 4, 0);
    Fields copied = middle;
    shared.clear();

    EXPECT_EQ(first, (Fields{{QStringLiteral("a"), Value(1)}, {QStringLiteral("b"), Value(2)}}));
    EXPECT_EQ(middle.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_FALSE(middle.contains(QStringLiteral("b")));
    EXPECT_EQ(middle.value(QStringLiteral("a")), Value(3));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.begin(), empty.end());

    first.insert(QStringLiteral("c"), Value(9));
    middle[QStringLiteral("a")] = Value(7);
    middle.remove(QStringLiteral("c"));
    for (auto it = copied.begin(); it != copied.end(); ++it) *it = Value(0);
    EXPECT_EQ(first.keys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(middle, (Fields{{QStringLiteral("a"), Value(7)}}));
    EXPECT_EQ(copied, (Fields{{QStringLiteral("a"), Value(0)}, {QStringLiteral("c"), Value(0)}}));

    Fields moved = std::move(first);
    EXPECT_EQ(moved.size(), 3);
    EXPECT_TRUE(first.isEmpty());  // NOLINT: a moved-from object is left empty
    first = moved;
    EXPECT_EQ(first, moved);
}

}  // namespace
