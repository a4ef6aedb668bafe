/*
 * Pins the exact bytes that csvDocument produces and the way saveFileWhole replaces a file. Each
 * table case turns one list of cells into a one-record document and compares it with the
 * byte-order mark followed by the expected record. Separate tests cover documents with several
 * records and saving twice to the same path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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

TEST(CsvDocument, ByteOrderMarkOnceThenEveryRecordInOrder) {
    // A document without records is still the mark alone, not an empty file.
    EXPECT_EQ(csvDocument({}), kBom);
    // The last record has no cells and still ends its line, hence the two line ends in a row.
    EXPECT_EQ(csvDocument({{u8("Task ID"), u8("Status")}, {u8("A1"), u8("Done")}, {}}),
              kBom + "Task ID,Status\r\nA1,Done\r\n\r\n");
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

}  // namespace
