// The print action: the dialog seam answers, the bytes go where the dialog says.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "core/app_settings.h"
#include "pdf_probe.h"
#include "report/pdf_rendering.h"
#include "report/print_dialog.h"
#include "report/schedule_pdf.h"
#include "report/schedule_report.h"
#include "report/title_font_loader.h"
#include "support/qt_printers.h"
#include "support/quiet_wait.h"
#include "ui/message_bar.h"

using namespace korvane;
using namespace korvane::report;

namespace {

// Answers the print dialog from the test, later, as a user would.
class ScriptedPrintDialog : public PrintDialogSeam {
public:
    struct Seen {
        QString docName;
        QPageLayout layout;
        QWidget* parent;
    };

    void open(QPrinter* printer, QWidget* parent, std::function<void(bool)> done) override {
        seen = Seen{printer->docName(), printer->pageLayout(), parent};
        m_printer = printer;
        m_done = std::move(done);
    }
    bool isOpen() const { return bool(m_done); }
    void cancel() { std::exchange(m_done, nullptr)(false); }
    void printToFile(const QString& path) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(path);
        // The user may pick any paper; the report's own bytes go out all the same.
        m_printer->setPageSize(QPageSize(QPageSize::Letter));
        std::exchange(m_done, nullptr)(true);
    }

    std::optional<Seen> seen;

private:
    QPrinter* m_printer = nullptr;
    std::function<void(bool)> m_done;
};

// A details dialog in a window with a message bar, as the screen has it; the
// title font address leads nowhere so the report is made without a download.
class PrintAction : public ::testing::Test {
protected:
    void SetUp() override {
        core::AppSettings settings;
        settings.fonts.reportTitleFontUrl = QStringLiteral("http://127.0.0.1:1/none.ttf");
        core::AppSettings::setCurrent(settings);
        TitleFontLoader::instance().forgetFont();
        PrintDialogSeam::setCurrent(&m_dialog);
        m_bar = new ui::MessageBar(&m_window);
        m_details = new QDialog(&m_window);
        m_details->setObjectName(QStringLiteral("detailsDialog"));
        m_window.show();
        m_details->open();
    }
    void TearDown() override {
        PrintDialogSeam::setCurrent(nullptr);
        core::AppSettings::setCurrent({});
    }
    void printAndWaitForDialog(const QStringList& row) {
        printScheduleReport(m_details, row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog.isOpen(); }, 15000));
    }

    ScriptedPrintDialog m_dialog;
    QWidget m_window;
    ui::MessageBar* m_bar = nullptr;
    QDialog* m_details = nullptr;
    QTemporaryDir m_dir;
};

const QStringList kRow = {QStringLiteral("MS-9"),
                          QStringLiteral("Yearly"),
                          QStringLiteral("Electricians"),
                          QStringLiteral("Medium"),
                          QStringLiteral("4"),
                          QStringLiteral("Due"),
                          QStringLiteral("Test the emergency lighting")};

}  // namespace

TEST_F(PrintAction, DialogGetsTheJobNamedDocumentOnA4WithTwoCentimetreMargins) {
    printAndWaitForDialog(kRow);
    ASSERT_TRUE(m_dialog.seen);
    EXPECT_EQ(m_dialog.seen->docName, QStringLiteral("Document"));
    EXPECT_EQ(m_dialog.seen->parent, m_details);
    EXPECT_EQ(m_dialog.seen->layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(m_dialog.seen->layout.orientation(), QPageLayout::Portrait);
    const QMarginsF margins = m_dialog.seen->layout.margins(QPageLayout::Millimeter);
    EXPECT_EQ(margins, QMarginsF(20, 20, 20, 20));
    m_dialog.cancel();
}

TEST_F(PrintAction, CancellingLeavesTheDetailsOpenAndShowsNothing) {
    printAndWaitForDialog(kRow);
    m_dialog.cancel();
    EXPECT_FALSE(korvane::testing::happensWithin(
        [&] { return !m_details->isVisible() || !m_bar->text().isEmpty(); }));
    EXPECT_TRUE(m_details->isVisible());
    EXPECT_TRUE(m_bar->text().isEmpty());
}

// Printing from any row, the header row included, writes the report's own
// bytes to the chosen file whatever paper the dialog was set to.
TEST_F(PrintAction, PrintToFileWritesTheReportItself) {
    const QStringList header = {QStringLiteral("Task ID"),    QStringLiteral("Frequency"),
                                QStringLiteral("Parties"),    QStringLiteral("Priority"),
                                QStringLiteral("Resources"),  QStringLiteral("Status"),
                                QStringLiteral("Description")};
    for (const QStringList& row : {kRow, header}) {
        const QString path = m_dir.filePath(row.first() + QStringLiteral(".pdf"));
        printAndWaitForDialog(row);
        m_dialog.printToFile(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        EXPECT_EQ(written, writeSchedulePdf(row, QByteArray()))
            << "the same bytes, not a re-rendering";
        const korvane::testing::PdfPage page = korvane::testing::pdfPages(written);
        EXPECT_EQ(page.pages, 1);
        EXPECT_NEAR(page.width, kPageWidth, 0.01);
        EXPECT_TRUE(korvane::testing::pdfText(written).contains(row.last()));
        EXPECT_TRUE(m_details->isVisible());
        EXPECT_TRUE(m_bar->text().isEmpty());
    }
}

// Where the PDF cannot go to a queue as it is, its page is painted onto the
// printer: the ruling lands where the report has it.
TEST(PdfRendering, PaintsThePageOntoThePrinterKeepingItsLayout) {
    const QByteArray report = writeSchedulePdf(kRow, QByteArray());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        ASSERT_TRUE(renderPdfOnPrinter(report, printer));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    EXPECT_EQ(korvane::testing::pdfPages(printed).pages, 1);

    const double y =
        korvane::testing::pdfWords(report).first().yMax + 23;  // below the title, through the table
    const QList<double> expected = korvane::testing::verticalRulesAt(report, y);
    const QList<double> actual = korvane::testing::verticalRulesAt(printed, y);
    ASSERT_EQ(expected.size(), 8);
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 0.75);

    EXPECT_FALSE(renderPdfOnPrinter(QByteArray("not a pdf"), *std::make_unique<QPrinter>()));
}

// The system dialog opens over the details without a nested event loop, and
// Escape closes it as a cancellation.
TEST_F(PrintAction, SystemDialogOpensOverTheDetailsAndEscapeCancels) {
    PrintDialogSeam::setCurrent(nullptr);
    printScheduleReport(m_details, kRow);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = m_details->findChild<QDialog*>(QStringLiteral("printDialog"));
            return dialog && dialog->isVisible();
        },
        15000));
    EXPECT_TRUE(dialog->isModal());
    QPointer<QDialog> watched(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000)) << "deleted once closed";
    EXPECT_TRUE(m_details->isVisible());
    EXPECT_TRUE(m_bar->text().isEmpty());
}
