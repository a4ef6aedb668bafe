#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/guarded_then.h"
#include "core/number_text.h"
#include "core/search_filter.h"
#include "core/searchable_rows.h"
#include "core/whole_number.h"
#include "support/qt_printers.h"

using namespace korvane::core;

// An expected value of nullopt means that the text has to be refused, not read as 0.
struct WholeNumberCase {
    const char* text;
    std::optional<qint64> expected;
};

class WholeNumberTest : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumberTest, Reads) {
    EXPECT_EQ(readWholeNumber(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << GetParam().text;
}

// The limits come in pairs because the range is not symmetric: 9223372036854775808 is one past the
// maximum and refused, yet the same digits behind a minus sign are the minimum and accepted. The
// hexadecimal forms follow the same rule. The last case is a digit outside ASCII, which has to be
// refused although Unicode counts it as a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberTest,
    ::testing::Values(WholeNumberCase{"12", 12}, WholeNumberCase{"", std::nullopt},
                      WholeNumberCase{"abc", std::nullopt}, WholeNumberCase{"3.5", std::nullopt},
                      WholeNumberCase{" 7 ", 7}, WholeNumberCase{"\t-42\n", -42},
                      WholeNumberCase{"+5", 5}, WholeNumberCase{"0x1F", 31},
                      WholeNumberCase{"-0XfF", -255}, WholeNumberCase{"0x", std::nullopt},
                      WholeNumberCase{"1 2", std::nullopt}, WholeNumberCase{"+", std::nullopt},
                      WholeNumberCase{"--1", std::nullopt}, WholeNumberCase{"1e3", std::nullopt},
                      WholeNumberCase{"9223372036854775807", std::numeric_limits<qint64>::max()},
                      WholeNumberCase{"9223372036854775808", std::nullopt},
                      WholeNumberCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                      WholeNumberCase{"-9223372036854775809", std::nullopt},
                      WholeNumberCase{"0x7fffffffffffffff", std::numeric_limits<qint64>::max()},
                      WholeNumberCase{"0x8000000000000000", std::nullopt},
                      WholeNumberCase{"-0x8000000000000000", std::numeric_limits<qint64>::min()},
                      WholeNumberCase{"٣", std::nullopt}));

// What an input for a whole number stores: the number as read, 0 for an
// empty text where the input allows it, and for anything else the message.
TEST(TypedWholeNumber, StoresTheNumberReadOrRefusesWithTheMessage) {
    // An expected equals an unexpected when it holds no value and its error matches, so each
    // comparison with this checks the refusal and its wording at once.
    const auto refused = std::unexpected(QStringLiteral("Enter a whole number"));
    EXPECT_EQ(typedWholeNumber(QString(), EmptyText::IsZero), 0);
    EXPECT_EQ(typedWholeNumber(QString(), EmptyText::Refused), refused);
    // The choice for empty texts must not influence other texts, so both settings see the same
    // inputs. A single blank is refused under both: blanks around " -12 " are dropped, but " "
    // does not count as the empty text.
    for (const auto empty : {EmptyText::IsZero, EmptyText::Refused}) {
        EXPECT_EQ(typedWholeNumber(QStringLiteral(" -12 "), empty), -12);
        for (const char* text :
             {"Grease gun, 2 filters", "2.5", "1e3", "ten", " ", "9223372036854775808"})
            EXPECT_EQ(typedWholeNumber(QString::fromUtf8(text), empty), refused) << text;
    }
}

TEST(SearchFilter, JoinsLowercasesAndFiltersTheHeaderLikeData) {
    const Row header{QStringLiteral("Task ID"), QStringLiteral("Maintenance Freq"),
                     QStringLiteral("Status")};
    const Row daily{QStringLiteral("A1"), QStringLiteral("Daily"), QStringLiteral("Started")};
    const Row weekly{QStringLiteral("B2"), QStringLiteral("Weekly"), QStringLiteral("Stopped")};
    const QList<Row> rows{header, daily, weekly};

    EXPECT_EQ(filterRows(rows, QString()), rows);
    EXPECT_EQ(filterRows(rows, QStringLiteral("DAILY")), QList<Row>{daily});
    // The header is searched like a data row, so it can be the sole match here and is dropped by
    // the search above.
    EXPECT_EQ(filterRows(rows, QStringLiteral("status")), QList<Row>{header});
    // The cells "A1" and "Daily" join to "a1daily", which contains "1dai" across the cell border.
    EXPECT_EQ(filterRows(rows, QStringLiteral("1dai")), QList<Row>{daily});  // across cells
    // The header matches through the blank in "Task ID". The two data rows have no blank, and
    // joining their cells adds none.
    EXPECT_EQ(filterRows(rows, QStringLiteral(" ")), (QList<Row>{header}));  // not trimmed
    EXPECT_TRUE(filterRows(rows, QStringLiteral("zzz")).isEmpty());
}

// Typing on narrows from the rows kept for the shorter text; any other
// change scans afresh. Either way the result is what filterRows keeps.
TEST(SearchFilter, SearchableRowsKeepWhatFilterRowsKeepsWhileTyping) {
    const QList<Row> rows{
        {QStringLiteral("Task ID"), QStringLiteral("Status")},
        {QStringLiteral("A1"), QStringLiteral("Daily"), QStringLiteral("Started")},
        {QStringLiteral("B2"), QStringLiteral("Weekly"), QStringLiteral("STOPPED")},
        {QStringLiteral("\u0130stanbul"), QString()},
        {}};
    const SearchableRows searchable(rows);
    QString previous;
    QList<qsizetype> kept = searchable.matching(previous);
    for (const char* typed : {"s", "st", "sta", "st", "sto", "STOP", "", "1d", "1da", "zz", "zzz",
                              "i", "\u0130", "\u0130s", " "}) {
        const QString text = QString::fromUtf8(typed);
        // The kept indexes may be narrowed only when the new text extends the previous one: "st"
        // to "sta" narrows, "sta" to "st" could bring rows back and passes null. The comparison is
        // case-sensitive, so "sto" to "STOP" also scans afresh. Passing the address of kept is
        // fine because it is assigned after the call returns.
        kept = searchable.matching(text, text.startsWith(previous) ? &kept : nullptr);
        QList<Row> shown;
        for (const qsizetype i : kept) shown.append(searchable.rows().at(i));
        // Compares the rows in sequence, so the indexes must also come in the order of the rows.
        EXPECT_EQ(shown, filterRows(rows, text)) << typed;
        previous = text;
    }
}

// A set large enough to be scanned in slices side by side keeps what
// filterRows keeps, in order, fresh, within a shorter text's rows, and
// narrowed in place; rows of other characters lie among the ASCII ones.
TEST(SearchFilter, SearchableRowsScannedInSlicesKeepWhatFilterRowsKeeps) {
    QList<Row> rows{{QStringLiteral("Task ID"), QStringLiteral("Status")}};
    for (int i = 0; i < 150000; ++i)
        rows.append({QStringLiteral("T-%1").arg(i),
                     i % 7 ? QStringLiteral("Daily") : QStringLiteral("\u0130dle"),
                     i % 5 ? QStringLiteral("Started") : QStringLiteral("STOPPED")});
    const SearchableRows searchable(rows);
    const auto shown = [&searchable](const QList<qsizetype>& kept) {
        QList<Row> out;
        for (const qsizetype i : kept) out.append(searchable.rows().at(i));
        return out;
    };
    for (const char* typed : {"t-1", "t-12", "sto", "i", "\u0130", "task", "zz", ""}) {
        const QString text = QString::fromUtf8(typed);
        EXPECT_EQ(shown(searchable.matching(text)), filterRows(rows, text)) << typed;
    }
    const QString shorter = QStringLiteral("t-1");
    const QString longer = QStringLiteral("t-14");
    const QList<qsizetype> kept = searchable.matching(shorter);
    EXPECT_EQ(shown(searchable.matching(longer, &kept)), filterRows(rows, longer));
    QList<qsizetype> narrowed = searchable.matching(QStringLiteral("s"));
    searchable.narrow(narrowed, QStringLiteral("sta"));
    EXPECT_EQ(shown(narrowed), filterRows(rows, QStringLiteral("sta")));
}

// Rows inserted, replaced and removed in place are searched as a set built
// afresh would be, also after their old texts were dropped from the block,
// and with characters whose lower case is longer (the dotted capital I).
TEST(SearchFilter, SearchableRowsChangedInPlaceKeepWhatFilterRowsKeeps) {
    QList<Row> rows{{QStringLiteral("Task ID"), QStringLiteral("Status")},
                    {QStringLiteral("\u0130zmir"), QStringLiteral("Daily")}};
    SearchableRows searchable(rows);
    const QStringList searches{QStringLiteral("i"), QStringLiteral("\u0130"),
                               QStringLiteral("row 1"), QStringLiteral("7daily"), QString()};
    std::uint32_t seed = 11;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Long texts, so that the replaced ones soon outweigh the rest.
    const auto rowOf = [](int i) {
        return Row{QStringLiteral("Row %1 ").arg(i) + QString(200, u'x'),
                   i % 3 ? QStringLiteral("Daily") : QStringLiteral("\u0130dle")};
    };
    for (int step = 0; step < 400; ++step) {
        const qsizetype at = 1 + next(std::uint32_t(rows.size()));
        switch (next(rows.size() > 3 ? 3 : 2)) {
            case 0:
                rows.insert(at, rowOf(step));
                searchable.insert(at, rowOf(step));
                break;
            case 1:
                if (at >= rows.size()) break;
                rows[at] = rowOf(step + 1000);
                searchable.replace(at, rowOf(step + 1000));
                break;
            case 2:
                if (at >= rows.size()) break;
                rows.remove(at);
                searchable.remove(at);
                break;
        }
        ASSERT_EQ(searchable.rows(), rows) << step;
        for (const auto& search : searches) {
            QList<Row> shown;
            for (const qsizetype i : searchable.matching(search)) shown.append(rows.at(i));
            ASSERT_EQ(shown, filterRows(rows, search)) << step << ' ' << search.toStdString();
        }
    }
}

// The search text a row block makes for a row, a byte at a time for plain
// ASCII rows and by the full rule for any other, is searchTextOf the row: the dotted and dotless I,
// the sharp s and its capital, a Greek final sigma, combining marks, characters beside the ASCII
// letters, and texts mixed from all of them cell by cell.
TEST(SearchFilter, AppendSearchTextIsSearchTextOf) {
    const QStringList pieces{QString(),
                             QStringLiteral("Check PUMP 4"),
                             QStringLiteral("@[`{ AZaz09~"),
                             QStringLiteral("\u0130stanbul"),
                             QStringLiteral("I\u0131i\u0130"),
                             QStringLiteral("STRA\u1E9EE stra\u00DFe"),
                             QStringLiteral("\u039F\u0394\u039F\u03A3 \u03A3"),
                             QStringLiteral("E\u0301A\u030A\u0041\u0308"),
                             QStringLiteral("\u00C0\u00FF\u0100"),
                             QStringLiteral("\U0001D400\U00010400x"),
                             QStringLiteral("\u007F\u0080")};
    std::uint32_t seed = 5;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    QList<Row> rows{{}, {QString()}};
    for (const auto& piece : pieces) rows.append(Row{piece});
    for (int i = 0; i < 300; ++i) {
        Row row;
        for (std::uint32_t cells = next(5); cells > 0; --cells)
            row.append(pieces.at(next(std::uint32_t(pieces.size()))) +
                       pieces.at(next(std::uint32_t(pieces.size()))));
        rows.append(row);
    }
    RowBlock block;
    block.add(EntryTexts::of("before", {}, Row{QStringLiteral("BEFORE")}));
    for (const auto& row : rows) {
        const auto added = block.add(EntryTexts::of("id", "key", row));
        ASSERT_EQ(block.searchText(added), searchTextOf(row).toUtf8())
            << row.join(u'|').toStdString();
        ASSERT_EQ(block.row(added), row) << row.join(u'|').toStdString();
    }
}

TEST(NumberText, RealsAndOneDecimal) {
    EXPECT_EQ(realText(0.2), QStringLiteral("0.2"));
    EXPECT_EQ(realText(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(realText(-3.25), QStringLiteral("-3.25"));
    EXPECT_EQ(realText(25.0), QStringLiteral("25.0"));
    // These are the shortest digits that read back as the same double, not a fixed number of
    // decimals.
    EXPECT_EQ(realText(100.0 / 3.0), QStringLiteral("33.333333333333336"));
    EXPECT_EQ(oneDecimalText(100.0 / 3.0), QStringLiteral("33.3"));
    EXPECT_EQ(oneDecimalText(200.0 / 3.0), QStringLiteral("66.7"));
    EXPECT_EQ(oneDecimalText(100.0), QStringLiteral("100.0"));
    EXPECT_EQ(oneDecimalText(0.05), QStringLiteral("0.1"));  // half goes up
    // The double nearest to 0.15 lies slightly below it, so rounding its exact binary value would
    // give 0.1. The expected text follows the decimal digits instead.
    EXPECT_EQ(oneDecimalText(0.15), QStringLiteral("0.2"));
    // The carry runs through the nines and adds a digit before the point.
    EXPECT_EQ(oneDecimalText(99.95), QStringLiteral("100.0"));
    EXPECT_EQ(oneDecimalText(-0.25), QStringLiteral("-0.2"));  // toward the greater value
    EXPECT_EQ(oneDecimalText(0.0), QStringLiteral("0.0"));
}

TEST(GuardedThen, RunsWhileTheGuardLivesAndSkipsOnceItIsGone) {
    QPromise<int> alive, gone;
    alive.start();
    gone.start();
    int seen = 0;
    auto guard = std::make_unique<QObject>();
    thenGuarded(alive.future(), guard.get(), [&](int v) { seen += v; });
    auto dropped = std::make_unique<QObject>();
    // The factor 100 keeps the two callbacks apart in one sum: if this one ran as well, seen would
    // be 101 instead of 1.
    thenGuarded(gone.future(), dropped.get(), [&](int v) { seen += 100 * v; });
    dropped.reset();  // e.g. the screen was left while its read ran

    alive.addResult(1);
    alive.finish();
    gone.addResult(1);
    gone.finish();
    // Turns the loop twice, so that something posted during the first turn also runs before seen
    // is read. Without this a wrongly delivered callback could go unnoticed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, 1);
}
