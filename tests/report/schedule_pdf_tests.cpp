// The report's page as the poppler tools and Qt PDF read it.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf_probe.h"
#include "report/schedule_pdf.h"
#include "support/qt_printers.h"

using namespace korvane::report;
using namespace korvane::testing;

namespace {

// Prints one seven-text row through writeSchedulePdf and checks the result by reading the finished
// PDF back: its words, its vertical rules, its fonts and, for ideographs, the ink on the page.
// Positions build on one another: the first word gives the title line, the title's bottom gives
// the table's top, and a scan just below that top gives the rules that bound the columns. A test
// that looks up a column by its rules must therefore first have words and eight rules. An empty
// font argument sets the title in Helvetica, which frees most layout tests from the title font
// package.
const QStringList kPumpCheck = {QStringLiteral("MS-104"),
                                QStringLiteral("Monthly"),
                                QStringLiteral("Facilities team"),
                                QStringLiteral("High"),
                                QStringLiteral("12"),
                                QStringLiteral("Scheduled"),
                                QStringLiteral("Check the pump seals and replace worn filters")};

// Both the exact name and the embedding flag must match on the same entry, so "Helvetica" is not
// satisfied by "Helvetica-Bold", nor by a Helvetica that was embedded.
bool hasFont(const QList<PdfFontUse>& fonts, const QString& name, bool embedded) {
    return std::ranges::any_of(
        fonts, [&](const PdfFontUse& f) { return f.name == name && f.embedded == embedded; });
}

// Title words sit above the table; pdftotext reads the title as its first line.
QList<PdfWord> titleWords(const QList<PdfWord>& words) {
    QList<PdfWord> title;
    // The first word's top edge is the key, compared exactly and without a tolerance, so a word
    // even slightly lower is left out.
    for (const PdfWord& w : words)
        if (!words.isEmpty() && w.yMin == words.first().yMin) title.append(w);
    return title;
}

// The list must not be empty, because first() needs an element. The table starts 20 points below
// the title's bottom edge: a title ending at y = 80 puts the top at 100.
double tableTop(const QList<PdfWord>& words) { return titleWords(words).first().yMax + 20; }

// The table of one report: its words, its top and the header row's bottom
// (one line of 9.6 pt text and the margins), and its vertical rules.
struct RuledTable {
    QList<PdfWord> words;
    double top = 0, headerBottom = 0;
    // The x positions from left to right: column i lies between rules[i] and rules[i + 1], so
    // seven columns need eight entries.
    QList<double> rules;
};

RuledTable ruledTable(const QByteArray& pdf) {
    RuledTable table;
    table.words = pdfWords(pdf);
    // Without words there is no title to measure from. The rules stay empty, and the callers'
    // check for eight rules ends their test before any rule is indexed.
    if (table.words.isEmpty()) return table;
    table.top = tableTop(table.words);
    table.headerBottom = table.top + 19;
    // Three points down is inside the 19-point header row, below the frame's top line and where
    // the rules of all columns can be met.
    table.rules = verticalRulesAt(pdf, table.top + 3);
    return table;
}

}  // namespace

TEST(SchedulePdf, OnePageOfA4WithStandardFontsAndEmbeddedTitleFont) {
    const QByteArray font = titleFontBytes();
    if (font.isEmpty()) GTEST_SKIP() << "title font package not fetched";
    const QByteArray pdf = writeSchedulePdf(kPumpCheck, font);
    ASSERT_FALSE(pdf.isEmpty());

    const PdfPage page = pdfPages(pdf);
    EXPECT_EQ(page.pages, 1);
    EXPECT_NEAR(page.width, kPageWidth, 0.01);
    EXPECT_NEAR(page.height, kPageHeight, 0.01);

    const QList<PdfFontUse> fonts = pdfFonts(pdf);
    // The exact count also catches a fourth font, which would mean that some of this plain Latin
    // text was drawn in a fallback.
    EXPECT_EQ(fonts.size(), 3);
    EXPECT_TRUE(hasFont(fonts, QStringLiteral("Helvetica"), false));
    EXPECT_TRUE(hasFont(fonts, QStringLiteral("Helvetica-Bold"), false));
    EXPECT_TRUE(hasFont(fonts, QStringLiteral("Nunito-ExtraLight"), true));
}

// The width is measured from the left edge of the title's first word to the right edge of its
// last, so the font size has to be fitted to whichever font is in use.
TEST(SchedulePdf, TitleFillsTheContentWidthInEitherFont) {
    const QByteArray font = titleFontBytes();
    // An unusable font (here: not a font at all) falls back like a missing one.
    for (const QByteArray& titleFont : {font, QByteArray(), QByteArray("not a font")}) {
        if (&titleFont == &font && font.isEmpty()) continue;
        const QByteArray pdf = writeSchedulePdf(kPumpCheck, titleFont);
        ASSERT_FALSE(pdf.isEmpty());
        const QList<PdfWord> title = titleWords(pdfWords(pdf));
        ASSERT_EQ(title.size(), 3);
        EXPECT_EQ(title[0].text, QStringLiteral("Maintenance"));
        EXPECT_NEAR(title[0].xMin, kPageMargin, 0.5);
        EXPECT_NEAR(title.last().xMax - title[0].xMin, kContentWidth, 0.5);
        EXPECT_NEAR(title[0].yMin, kPageMargin, 0.5) << "content starts at the top margin";
        // The row is plain Latin text, so with a Helvetica title nothing is left that needs an
        // embedded font.
        if (titleFont != font) {
            const QList<PdfFontUse> fonts = pdfFonts(pdf);
            EXPECT_TRUE(
                std::ranges::none_of(fonts, [](const PdfFontUse& f) { return f.embedded; }));
        }
    }
}

// The name becomes part of the test's name, so it must be unique and hold nothing but letters,
// digits and underscores. The row may hold fewer than seven texts.
struct TableCase {
    const char* name;
    QStringList row;
};
// GoogleTest finds this by the argument's type and prints the case's name in failures instead of
// the bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class SchedulePdfTable : public ::testing::TestWithParam<TableCase> {};

// Seven columns ruled from margin to margin, whatever the texts' lengths.
TEST_P(SchedulePdfTable, SpansTheContentWidthInSevenColumns) {
    const QByteArray pdf = writeSchedulePdf(GetParam().row, QByteArray());
    ASSERT_FALSE(pdf.isEmpty());
    const QList<PdfWord> words = pdfWords(pdf);
    const QList<double> rules = verticalRulesAt(pdf, tableTop(words) + 3);
    ASSERT_EQ(rules.size(), 8) << "frame and six inner rules";
    EXPECT_NEAR(rules.first(), kPageMargin, 0.5);
    EXPECT_NEAR(rules.last(), kPageMargin + kContentWidth, 0.5);
    EXPECT_EQ(pdfPages(pdf).pages, 1);
}

// The rows strain the layout from both ends: one-character texts, a list with one text in place of
// seven, and 600 unbroken letters after four null texts.
INSTANTIATE_TEST_SUITE_P(
    Rows, SchedulePdfTable,
    ::testing::Values(TableCase{"typical", kPumpCheck},
                      TableCase{"all_short",
                                {QStringLiteral("1"), QStringLiteral("d"), QStringLiteral("x"),
                                 QStringLiteral("L"), QStringLiteral("0"), QStringLiteral("ok"),
                                 QStringLiteral("-")}},
                      TableCase{"missing_texts", {QStringLiteral("MS-1")}},
                      TableCase{"unbroken_long_word",
                                {QStringLiteral("MS-1"), QStringLiteral("Daily"), QString(),
                                 QString(), QString(), QString(), QString(600, QLatin1Char('W'))}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchedulePdf, EmptyDescriptionLeavesTheSeventhColumnEmpty) {
    QStringList row = kPumpCheck;
    row[6].clear();
    const QByteArray pdf = writeSchedulePdf(row, QByteArray());
    const QList<PdfWord> words = pdfWords(pdf);
    const QList<double> rules = verticalRulesAt(pdf, tableTop(words) + 3);
    ASSERT_EQ(rules.size(), 8);
    // The seventh column has no heading, so with an empty description nothing may reach past
    // rules[6], its left edge. mid(3) leaves out the title's three words, which do span that
    // column.
    for (const PdfWord& w : words.mid(3)) EXPECT_LT(w.xMax, rules[6]) << w.text.toStdString();
    // Shows that the row itself was printed; the loop above would also pass if its values were
    // missing.
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("MS-104")));
}

TEST(SchedulePdf, HeaderRowPrintsTheColumnTitlesAsData) {
    const QStringList header = {QStringLiteral("Task ID"),    QStringLiteral("Frequency"),
                                QStringLiteral("Parties"),    QStringLiteral("Priority"),
                                QStringLiteral("Resources"),  QStringLiteral("Status"),
                                QStringLiteral("Description")};
    const QByteArray pdf = writeSchedulePdf(header, QByteArray());
    const QString text = pdfText(pdf);
    // count() counts occurrences in the whole page text: one is the printed heading, the other the
    // same text given as the value below it.
    for (const QString& title : header.first(6))
        EXPECT_EQ(text.count(title), 2) << title.toStdString();
    // One occurrence, from the row alone, because the description column is printed without a
    // heading.
    EXPECT_EQ(text.count(QStringLiteral("Description")), 1);
}

TEST(SchedulePdf, OverlongDescriptionIsCutWithAnEllipsisOnOnePage) {
    QStringList row = kPumpCheck;
    QStringList sentences;
    // Four hundred numbered sentences are more than a page can hold, and the numbers tell which of
    // them were printed.
    for (int i = 1; i <= 400; ++i)
        sentences.append(QStringLiteral("Step %1 inspect the bearings.").arg(i));
    row[6] = sentences.join(QLatin1Char(' '));
    const QByteArray pdf = writeSchedulePdf(row, QByteArray());
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdfPages(pdf).pages, 1);

    const QList<PdfWord> words = pdfWords(pdf);
    // These coordinates grow downwards, so the bottom margin is a largest allowed y.
    const double bottom = kPageHeight - kPageMargin;
    for (const PdfWord& w : words) EXPECT_LE(w.yMax, bottom + 0.5) << w.text.toStdString();
    // pdftotext orders by reading order: the description's last visible word.
    const auto last = std::ranges::max_element(
        words, {}, [](const PdfWord& w) { return std::pair(w.yMin, w.xMin); });
    // The pair compares yMin before xMin, so the lowest line wins and then its rightmost word:
    // (700, 300) beats (688, 500). U+2026 is the one-character ellipsis.
    EXPECT_TRUE(last->text.endsWith(QChar(0x2026))) << last->text.toStdString();
    // The gap has to be above zero and below 20 points: the text keeps clear of the frame, yet no
    // further line's worth of room is wasted.
    EXPECT_GT(bottom - last->yMax, 0.0);
    EXPECT_LT(bottom - last->yMax, 20.0) << "the row runs down to the bottom margin";
    // The last sentence must be gone, which proves that the text was cut and not shrunk to fit.
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("Step 400")));
}

// A long description must not squeeze the other columns: each of the six
// named columns shows its header and its value whole, on one line, inside its
// rules, and the description wraps in the width that is left.
TEST(SchedulePdf, LongDescriptionLeavesEveryOtherColumnReadable) {
    QStringList sentences;
    for (int i = 1; i <= 60; ++i)
        sentences.append(QStringLiteral("Step %1 inspect the seals.").arg(i));
    const QString longWord(600, QLatin1Char('W'));
    // A long text in a named column as well: headers still fit.
    QStringList wideResources = kPumpCheck;
    wideResources[4] = QStringLiteral(
        "Spanner set, torque wrench, seal kit, filter cartridges, "
        "gloves, goggles and the pump manual");
    wideResources[6] = sentences.join(QLatin1Char(' '));
    // first(6) returns a new list and << appends the seventh text to it, so the shared kPumpCheck
    // stays unchanged.
    const struct {
        const char* name;
        QStringList row;
        bool wholeValues;  // the named columns' values fit on one line too
    } cases[] = {
        {"sentences", kPumpCheck.first(6) << sentences.join(QLatin1Char(' ')), true},
        {"unbroken word", kPumpCheck.first(6) << longWord, true},
        {"long resources too", wideResources, false},
    };
    // The expected headings are asked of the report code, so rewording one there does not break
    // this test.
    const QStringList header = scheduleReportHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RuledTable table = ruledTable(writeSchedulePdf(c.row, QByteArray()));
        const auto& [words, top, headerBottom, rules] = table;
        ASSERT_EQ(rules.size(), 8);
        for (int col = 0; col < 6; ++col) {
            SCOPED_TRACE(col);
            for (const bool headerRow : {true, false}) {
                QStringList shown;
                QList<double> lines;
                for (const PdfWord& w : words) {
                    // A heading must lie wholly inside the header row and a value must start below
                    // it. A word across the boundary belongs to neither, and its absence then
                    // shows in the text comparison.
                    const bool inRow =
                        headerRow ? (w.yMin > top && w.yMax < headerBottom) : w.yMin > headerBottom;
                    // The centre decides the column, so a word that sticks out is still assigned
                    // and then caught by the edge checks. Between rules at 100 and 150, a word
                    // from 140 to 156 has its centre at 148 and fails on its right edge.
                    const double centre = (w.xMin + w.xMax) / 2;
                    if (!inRow || centre < rules[col] || centre > rules[col + 1]) continue;
                    EXPECT_GE(w.xMin, rules[col]) << w.text.toStdString();
                    EXPECT_LE(w.xMax, rules[col + 1]) << w.text.toStdString();
                    shown.append(w.text);
                    // Words on one line share their top edge, so the number of different yMin
                    // values is the number of lines.
                    if (!lines.contains(w.yMin)) lines.append(w.yMin);
                }
                // Long resources may make the values wrap. For that case the values get the edge
                // checks above, while the headings are still compared in full.
                if (!headerRow && !c.wholeValues) continue;
                EXPECT_EQ(shown.join(QLatin1Char(' ')), headerRow ? header[col] : c.row[col]);
                EXPECT_EQ(lines.size(), 1) << "on one line";
            }
        }
        // However much the named columns ask for, the description keeps at least a quarter of the
        // content width, less half a point for rounding.
        EXPECT_GE(rules[7] - rules[6], kContentWidth / 4 - 0.5) << "the description keeps room";
    }
}

// Columns squeezed to their headers' widths wrap at spaces and after inner
// hyphens only; a word wider than its column is set smaller, whole.
TEST(SchedulePdf, WordsAreNeverBrokenBetweenLetters) {
    QStringList sentences;
    for (int i = 1; i <= 60; ++i)
        sentences.append(QStringLiteral("Step %1 inspect the seals.").arg(i));
    const QString manyTools = QStringLiteral(
        "Spanner set, torque wrench, seal kit, filter cartridges, gloves, goggles, "
        "ladder, multimeter, cable ties, grease gun and the pump manual");
    const struct {
        const char* name;
        QStringList row;
    } cases[] = {
        {"squeezed columns",
         {QStringLiteral("PM-0001"), QStringLiteral("Fortnightly"),
          QStringLiteral("Electrical maintenance crew"), QStringLiteral("Medium"), manyTools,
          QStringLiteral("Overdue"), sentences.join(QLatin1Char(' '))}},
        {"hyphenated and long words",
         {QStringLiteral("PM-2024-000017-Line-B"), QStringLiteral("Quarterly"),
          QStringLiteral("Subcontractors"), QStringLiteral("Medium"), manyTools,
          QStringLiteral("Rescheduled"), sentences.join(QLatin1Char(' '))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RuledTable table = ruledTable(writeSchedulePdf(c.row, QByteArray()));
        const auto& [words, top, headerBottom, rules] = table;
        ASSERT_EQ(rules.size(), 8);
        for (int col = 0; col < 6; ++col) {
            SCOPED_TRACE(col);
            const QStringList valueWords = c.row[col].split(QLatin1Char(' '));
            QString joined;
            for (const PdfWord& w : words) {
                const double centre = (w.xMin + w.xMax) / 2;
                // Skips the title and the headings, which start above headerBottom, and the words
                // of other columns.
                if (w.yMin < headerBottom || centre < rules[col] || centre > rules[col + 1])
                    continue;
                EXPECT_GE(w.xMin, rules[col] - 0.1) << w.text.toStdString();
                EXPECT_LE(w.xMax, rules[col + 1] + 0.1) << w.text.toStdString();
                // A whole word, or a part of one that ends or starts at a hyphen.
                const bool whole = std::ranges::any_of(valueWords, [&](const QString& v) {
                    // Takes the piece "000017-" of "PM-2024-000017-Line-B": it is found at 8,
                    // after the hyphen at 7, and ends in a hyphen itself, so it passes. "0000"
                    // would start well too, but end at 12, before a digit, and fail.
                    const qsizetype at = v.indexOf(w.text);
                    if (at < 0) return false;
                    const bool startsWell = at == 0 || v.at(at - 1) == QLatin1Char('-');
                    const qsizetype end = at + w.text.size();
                    const bool endsWell = end == v.size() || w.text.endsWith(QLatin1Char('-'));
                    return startsWell && endsWell;
                });
                EXPECT_TRUE(whole) << "broken inside a word: " << w.text.toStdString();
                joined += w.text;
            }
            // Wrapped pieces come back without the spaces or line breaks between them, so the
            // value is compared with its spaces removed. A lost, doubled or reordered piece makes
            // the texts differ.
            EXPECT_EQ(joined, QString(c.row[col]).remove(QLatin1Char(' '))) << "all shown";
        }
    }
}

TEST(SchedulePdf, TextsBeyondTheStandardEncodingAreKept) {
    struct Case {
        QString typed;
        QString extracted;  // what a reader of the PDF gets back
        int embeddedFonts;  // beside the standard ones
    };
    const QList<Case> cases = {
        {QStringLiteral("Έλεγχος αντλίας"), QStringLiteral("Έλεγχος αντλίας"), 1},
        {QStringLiteral("Проверка насоса"), QStringLiteral("Проверка насоса"), 1},
        // Ideographs and kana come from the CJK font, the Latin letters
        // around them from the Unicode font.
        {QStringLiteral("ポンプ点検"), QStringLiteral("ポンプ点検"), 1},
        {QStringLiteral("Pump ポンプ点検 Ω"), QStringLiteral("Pump ポンプ点検 Ω"), 2},
        // Beyond the writer's reach: marked, not dropped.
        {QStringLiteral("Boiler 🔥 check"), QStringLiteral("Boiler \uFFFD check"), 1},
        // Latin-1 and the Windows punctuation stay in the standard fonts.
        {QStringLiteral("Çà et là — 50 € “ok”"), QStringLiteral("Çà et là — 50 € “ok”"), 0},
    };
    for (const Case& c : cases) {
        QStringList row = kPumpCheck;
        row[6] = c.typed;
        const QByteArray pdf = writeSchedulePdf(row, QByteArray());
        ASSERT_FALSE(pdf.isEmpty()) << c.typed.toStdString();
        // simplified() turns line breaks and runs of spaces into single spaces, so a description
        // that wraps still matches.
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains(c.extracted))
            << c.extracted.toStdString() << " in " << text.toStdString();
        const QList<PdfFontUse> fonts = pdfFonts(pdf);
        EXPECT_TRUE(hasFont(fonts, QStringLiteral("Helvetica"), false));
        // The title font is left out here, so embedded fonts can come from the description alone.
        // The replacement mark U+FFFD is itself outside the standard encoding, which is why the
        // fire sign still costs one font.
        EXPECT_EQ(std::ranges::count_if(fonts, [](const PdfFontUse& f) { return f.embedded; }),
                  c.embeddedFonts)
            << c.typed.toStdString();
    }
}

// Many ideographs are drawn from parts that the font numbers beyond 32767;
// each character here must print, not leave a blank.
TEST(SchedulePdf, IdeographsBuiltFromPartsPrint) {
    const QString ideographs = QStringLiteral("設備点検");
    QStringList row = kPumpCheck;
    row[6] = ideographs;
    const QByteArray pdf = writeSchedulePdf(row, QByteArray());
    ASSERT_FALSE(pdf.isEmpty());
    const QList<PdfWord> words = pdfWords(pdf);
    // The four characters must come back as one word, since the boxes below are cut from that
    // word's bounds.
    const auto word = std::ranges::find(words, ideographs, &PdfWord::text);
    ASSERT_NE(word, words.end());
    // Ideographs share one full width, so equal parts give each its own box: a word 40 points wide
    // gives four boxes of 10. size() counts UTF-16 units, which here is one per character.
    const double each = (word->xMax - word->xMin) / ideographs.size();
    for (int i = 0; i < ideographs.size(); ++i) {
        const QRectF box(word->xMin + i * each, word->yMin, each, word->yMax - word->yMin);
        // Looks at the drawn page because text extraction would report a character even where its
        // glyph came out blank.
        EXPECT_GT(inkIn(pdf, box), 0.05) << ideographs.mid(i, 1).toStdString();
    }
}
