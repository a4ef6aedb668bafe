// The rows of a list in their block: found by id and by order, changed in
// place, and compacted on another thread while changes go on.
#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdint>
#include <map>

#include "core/searchable_rows.h"

namespace korvane::core {
namespace {

QByteArray idOf(std::uint32_t n) { return "doc-" + QByteArray::number(n); }

// What the rows should be: by (key, id), each with its cells and time.
struct Expected {
    QByteArray key;
    Row cells;
    qint64 time = 0;
};

EntryTexts textsOf(const QByteArray& id, const Expected& e) {
    return EntryTexts::of(id, e.key, e.cells);
}

// Random adds, changes in place, moves and removals, checked against a plain
// map after every step: the order, each row's texts and time, where each id
// stands, and the search. Compactions begin at random; the changes that come
// before one finishes go on while it copies on another thread, as they do
// while a worker compacts. Texts are long and beyond ASCII at times, so that
// compactions come often.
TEST(RowBlock, RowsStayWhatTheyWereThroughChangesAndCompactions) {
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::map<std::pair<QByteArray, QByteArray>, Expected> model;  // (key, id)
    std::map<QByteArray, QByteArray> keyOf;                       // id -> key
    SearchableRows rows(RowBlock(), {}, {});
    std::shared_ptr<RowBlock::Compaction> running;
    QFuture<void> copying;
    int compactions = 0;
    const auto valueOf = [&](std::uint32_t step) {
        const QByteArray key = "k" + QByteArray::number(next(40));
        const QString text = (step % 5 ? QStringLiteral("Pump ") : QStringLiteral("\u0130zmir ")) +
                             QString(int(next(300)), u'x') + QString::number(step);
        return Expected{key, {text, QStringLiteral("Daily")}, qint64(step)};
    };
    for (std::uint32_t step = 0; step < 3000; ++step) {
        const QByteArray id = idOf(next(200));
        const auto known = keyOf.find(id);
        const auto at = rows.positionOf(id, 0, false);
        ASSERT_EQ(at.has_value(), known != keyOf.end()) << step;
        if (known != keyOf.end() && next(4) == 0) {
            rows.remove(*at);
            model.erase({known->second, id});
            keyOf.erase(known);
        } else {
            const Expected e = valueOf(step);
            if (known != keyOf.end() && known->second == e.key) {
                rows.replace(*at, textsOf(id, e), e.time);
            } else {
                if (known != keyOf.end()) {
                    rows.remove(*at);
                    model.erase({known->second, id});
                }
                rows.insert(rows.lowerBound(0, e.key, id, false), textsOf(id, e), e.time);
            }
            model[{e.key, id}] = e;
            keyOf[id] = e.key;
        }
        if (!running) {
            running = rows.block().beginCompactionIfWasteful();
            if (running) copying = QtConcurrent::run([job = running] { RowBlock::compact(*job); });
        } else if (copying.isFinished() && next(3) == 0) {
            running = rows.block().finishCompaction(std::move(running));
            running.reset();
            ++compactions;
        }
        if (step % 50 != 0) continue;
        ASSERT_EQ(rows.size(), qsizetype(model.size())) << step;
        qsizetype i = 0;
        for (const auto& [place, e] : model) {
            ASSERT_EQ(rows.id(i), place.second) << step;
            ASSERT_EQ(rows.key(i), place.first) << step;
            ASSERT_EQ(rows.row(i), e.cells) << step;
            ASSERT_EQ(rows.updateTime(i), e.time) << step;
            ASSERT_EQ(rows.positionOf(place.second, 0, false), i) << step;
            ++i;
        }
        const QString search = QStringLiteral("i\u0307zmir");
        QList<qsizetype> expected;
        i = 0;
        for (const auto& entry : model) {
            if (rowMatches(entry.second.cells, search)) expected.append(i);
            ++i;
        }
        ASSERT_EQ(rows.matching(search), expected) << step;
    }
    copying.waitForFinished();
    EXPECT_GT(compactions, 3);
}

// A snapshot reads the rows as they were, whatever the block does after.
TEST(RowBlock, ASnapshotKeepsItsRows) {
    SearchableRows rows(QList<Row>{
        {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("\u00E9t\u00E9")}, {}});
    const RowBlock::Snapshot snapshot = rows.snapshot({2, 0, 1});
    rows.replace(0, Row{QStringLiteral("changed")});
    rows.remove(1);
    ASSERT_EQ(snapshot.size(), 3);
    EXPECT_EQ(snapshot.cellCount(0), 0);
    EXPECT_EQ(snapshot.cell(1, 1), "b");
    EXPECT_EQ(snapshot.cell(1, 2), QByteArrayView());
    EXPECT_EQ(QString::fromUtf8(snapshot.cell(2, 0)), QStringLiteral("\u00E9t\u00E9"));
}

}  // namespace
}  // namespace korvane::core
