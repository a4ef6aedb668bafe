#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "core/csv.h"
#include "support/qt_printers.h"

using namespace korvane::core;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

struct CsvCase {
    // Becomes the last part of the test's name, so gtest needs it to be unique and made of
    // letters, digits or underscores.
    const char* name;
    QStringList cells;
    const char* record;  // UTF-8, without the byte-order mark
};

class CsvRecordTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvRecordTest, WritesOneRecord) {
    EXPECT_EQ(csvDocument({GetParam().cells}), kBom + QByteArray(GetParam().record));
}

QString u8(const char* text) { return QString::fromUtf8(text); }

// A cell gets a leading apostrophe when its first character after blanks is a formula sign, in
// ASCII or full width, or when it starts with a tab or carriage return. A text that is wholly a
// signed number is exempt: "-4" stays, while "-4.", "-4 " and "  -4" are prefixed. The apostrophe
// is added before quoting, so "=1,2" becomes "'=1,2" inside the quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRecordTest,
    ::testing::Values(
        CsvCase{"Plain", {u8("A1"), u8("Weekly"), u8("12")}, "A1,Weekly,12\r\n"},
        CsvCase{"EmptyCells", {u8(""), u8("x"), u8("")}, ",x,\r\n"},
        CsvCase{"Comma", {u8("belts, pulleys"), u8("b")}, "\"belts, pulleys\",b\r\n"},
        CsvCase{"QuotesDoubled", {u8("the \"big\" one")}, "\"the \"\"big\"\" one\"\r\n"},
        CsvCase{"LineBreaksStayInside",
                {u8("line 1\nline 2"), u8("a\r\nb")},
                "\"line 1\nline 2\",\"a\r\nb\"\r\n"},
        CsvCase{"NonAscii", {u8("Müller"), u8("東京"), u8("😀")}, "Müller,東京,😀\r\n"},
        CsvCase{"FormulaPrefixes",
                {u8("=SUM(A1:A9)"), u8("+A1"), u8("-A5"), u8("@cmd"), u8("\tx"), u8("-1+2")},
                "'=SUM(A1:A9),'+A1,'-A5,'@cmd,'\tx,'-1+2\r\n"},
        CsvCase{"NumbersStayNumbers",
                {u8("-4"), u8("+12"), u8("0"), u8("-2.5"), u8("007")},
                "-4,+12,0,-2.5,007\r\n"},
        CsvCase{"SignsThatAreNotNumbers",
                {u8("-"), u8("+"), u8("-4."), u8("-.5"), u8("--4"), u8("-4 ")},
                "'-,'+,'-4.,'-.5,'--4,'-4 \r\n"},
        CsvCase{"BlanksBeforeASign",
                {u8(" =1"), u8("   +A1"), u8("  -4"), u8(" @x")},
                "' =1,'   +A1,'  -4,' @x\r\n"},
        CsvCase{"FullWidthSigns",
                {u8("\uFF1DSUM(A1)"), u8("\uFF0B1"), u8("\uFF0D1"), u8("\uFF20x"), u8(" \uFF1D1")},
                "'\uFF1DSUM(A1),'\uFF0B1,'\uFF0D1,'\uFF20x,' \uFF1D1\r\n"},
        CsvCase{"PrefixedAndQuoted", {u8("\rx"), u8("=1,2")}, "\"'\rx\",\"'=1,2\"\r\n"},
        CsvCase{
            "FormulaSignOnlyAtTheStart", {u8("a=b"), u8("x-1"), u8("a =1")}, "a=b,x-1,a =1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The document as the first writer built it, cell by cell in UTF-16 and
// encoded at the end: the faster writer must give the very same bytes.
namespace reference {

// "A sign followed by digits is a number", with an optional decimal part.
bool isPlainNumber(const QString& cell) {
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[-+]?[0-9]+(\\.[0-9]+)?")));
    return number.match(cell).hasMatch();
}

bool startsLikeFormula(const QString& cell) {
    if (cell.isEmpty() || isPlainNumber(cell)) return false;
    if (cell.front() == u'\t' || cell.front() == u'\r') return true;
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u' ') ++i;
    return i < cell.size() && QStringView(u"=+-@\uFF1D\uFF0B\uFF0D\uFF20").contains(cell[i]);
}

QByteArray csvDocument(const QList<Row>& rows) {
    QString text;
    text += QChar(0xFEFF);
    for (const auto& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) text += u',';
            const QString cell = startsLikeFormula(row.at(i)) ? u'\'' + row.at(i) : row.at(i);
            if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
                cell.contains(u'\r')) {
                text += u'"';
                for (const QChar c : cell) {
                    if (c == u'"') text += u'"';
                    text += c;
                }
                text += u'"';
            } else {
                text += cell;
            }
        }
        text += u"\r\n";
    }
    return text.toUtf8();
}

}  // namespace reference

// Rows of cells put together from the pieces that matter to the writer:
// separators, quotes, line breaks, signs, blanks, digits, text beyond ASCII
// and beyond the basic plane, and halves of surrogate pairs on their own.
QList<Row> trickyRows(int count) {
    const QStringList pieces{u8(""),  u8("a"), u8(","),      u8("\""), u8("\n"),     u8("\r"),
                             u8("="), u8("+"), u8("-"),      u8("@"),  u8(" "),      u8("\t"),
                             u8("7"), u8("."), u8("ü"),      u8("東"), u8("\uFF1D"), u8("😀"),
                             u8("'"), u8("ß"), u8("\u0301"), u8("12"), u8("x y")};
    const QString loneHigh(QChar(0xD83D));
    const QString loneLow(QChar(0xDE00));
    QRandomGenerator random(36);
    QList<Row> rows;
    for (int r = 0; r < count; ++r) {
        Row row;
        const int cells = int(random.bounded(6));
        for (int c = 0; c < cells; ++c) {
            QString cell;
            const int length = int(random.bounded(7));
            for (int i = 0; i < length; ++i) {
                const auto pick = random.bounded(qsizetype(pieces.size()) + 2);
                cell += pick == pieces.size()       ? loneHigh
                        : pick == pieces.size() + 1 ? loneLow
                                                    : pieces.at(pick);
            }
            row.append(cell);
        }
        rows.append(row);
    }
    return rows;
}

TEST(CsvDocument, GivesTheBytesOfTheFirstWriter) {
    const QList<Row> rows = trickyRows(20000);
    EXPECT_EQ(csvDocument(rows), reference::csvDocument(rows));
    for (const auto& row : rows)
        ASSERT_EQ(csvDocument({row}), reference::csvDocument({row}))
            << row.join(u'|').toStdString();
}

TEST(CsvDocument, ByteOrderMarkOnceThenEveryRecordInOrder) {
    // A document without records is still the mark alone, not an empty file.
    EXPECT_EQ(csvDocument({}), kBom);
    // The last record has no cells and still ends its line, hence the two line ends in a row.
    EXPECT_EQ(csvDocument({{u8("Task ID"), u8("Status")}, {u8("A1"), u8("Done")}, {}}),
              kBom + "Task ID,Status\r\nA1,Done\r\n\r\n");
}

// Rows of UTF-8 cells, each one to three of these put together: what the
// writer treats apart in ASCII, and text beyond ASCII, valid or not.
QList<QList<QByteArray>> utf8Rows(int count) {
    const QList<QByteArray> cells{"",
                                  "Weekly",
                                  "belts, pulleys",
                                  "the \"big\" one",
                                  "a\r\nb",
                                  "\n",
                                  "\r",
                                  "=SUM(A1)",
                                  "+A1",
                                  "-A5",
                                  "@cmd",
                                  "\tx",
                                  "\rx",
                                  "  -4",
                                  " =1",
                                  " ",
                                  "-3",
                                  "+2.5",
                                  "-",
                                  "007",
                                  "-.5",
                                  "Müller",
                                  "東京",
                                  "\uFF1D1",
                                  " \uFF0B1",
                                  "\uFF0D",
                                  "\uFF20x",
                                  "😀",
                                  "\xFF",
                                  "\xE6\x9D",      // 東 cut short
                                  "\xF0\x9F\x98",  // 😀 cut short
                                  "\x80",
                                  "\xC0\xAF"};
    QRandomGenerator random(36);
    QList<QList<QByteArray>> rows;
    // Each cell alone first, then rows of random ones.
    for (const auto& cell : cells) rows.append({cell});
    while (rows.size() < count) {
        QList<QByteArray> row;
        const int length = int(random.bounded(6));
        for (int c = 0; c < length; ++c) {
            QByteArray cell;
            for (int parts = 1 + int(random.bounded(3)); parts > 0; --parts)
                cell += cells.at(random.bounded(cells.size()));
            row.append(cell);
        }
        rows.append(row);
    }
    return rows;
}

Row textsOf(const QList<QByteArray>& cells) {
    Row row;
    for (const auto& cell : cells) row.append(QString::fromUtf8(cell));
    return row;
}

void appendUtf8Record(QByteArray& out, const QList<QByteArray>& cells) {
    const QList<QByteArrayView> views(cells.cbegin(), cells.cend());
    appendCsvRecord(out, views.constData(), views.size());
}

TEST(AppendCsvRecord, GivesTheBytesOfTheRowOfItsTexts) {
    QByteArray all;
    for (const auto& cells : utf8Rows(20000)) {
        const qsizetype before = all.size();
        appendUtf8Record(all, cells);
        ASSERT_EQ(all.sliced(before), csvDocument({textsOf(cells)}).sliced(kBom.size()))
            << all.sliced(before).toHex(' ').toStdString();
    }
}

TEST(SaveFileWhole, ReplacesTheTargetAndLeavesNothingElseBeside) {
    QTemporaryDir dir;
    const QString target = dir.filePath(u8("list.csv"));
    ASSERT_TRUE(saveFileWhole(target, "old"));
    // The second save must overwrite an existing file, which a plain rename refuses on some
    // platforms.
    ASSERT_TRUE(saveFileWhole(target, "new"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u8("list.csv")});
}

// Written a chunk at a time, the file is the document, and it hears how far
// it got; stopped half way, the file before it stays as it was.
TEST(SaveCsvWhole, WritesTheDocumentInChunksAndStopsLeavingTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(u8("list.csv"));
    // Enough rows for several chunks.
    QList<Row> rows = trickyRows(20000);
    for (int i = 0; i < 60000; ++i)
        rows.append({u8("A%1").arg(i), u8("Weekly"), u8("belts, pulleys")});
    const auto rowAt = [&rows](qsizetype i) -> const Row& { return rows.at(i); };
    QList<qsizetype> heard;
    ASSERT_TRUE(saveCsvWhole(target, rows.size(), rowAt, [&heard](qsizetype written) {
        heard.append(written);
        return true;
    }));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), csvDocument(rows));
    file.close();
    ASSERT_GE(heard.size(), 3);
    EXPECT_TRUE(std::is_sorted(heard.cbegin(), heard.cend()));
    EXPECT_EQ(heard.last(), rows.size());

    ASSERT_TRUE(saveFileWhole(target, "old"));
    int chunks = 0;
    const auto stopped =
        saveCsvWhole(target, rows.size(), rowAt, [&chunks](qsizetype) { return ++chunks < 2; });
    EXPECT_FALSE(stopped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u8("list.csv")});

    // No rows at all: the byte-order mark alone, and no progress to hear.
    heard.clear();
    ASSERT_TRUE(saveCsvWhole(target, 0, rowAt, [&heard](qsizetype written) {
        heard.append(written);
        return true;
    }));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kBom);
    EXPECT_TRUE(heard.isEmpty());
}

TEST(SaveCsvWhole, RecordsAppendedByTheCallerMakeTheSameFile) {
    QTemporaryDir dir;
    // Enough rows for several batches of chunks.
    const QList<QList<QByteArray>> cells = utf8Rows(80000);
    QList<Row> rows;
    for (const auto& row : cells) rows.append(textsOf(row));
    const auto fileAt = [&dir](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(saveCsvWhole(dir.filePath(u8("rows.csv")), rows.size(),
                             [&rows](qsizetype i) -> const Row& { return rows.at(i); }));
    ASSERT_TRUE(saveCsvWhole(
        dir.filePath(u8("bytes.csv")), cells.size(),
        [&cells](QByteArray& out, qsizetype i) { appendUtf8Record(out, cells.at(i)); }));
    const QByteArray written = fileAt(u8("bytes.csv"));
    EXPECT_GT(written.size(), kBom.size());
    EXPECT_EQ(written, fileAt(u8("rows.csv")));
}

}  // namespace
