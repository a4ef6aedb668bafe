// The cost of laying out the schedule report (title font already in memory)
// compared with the least a PDF with the same fonts costs: a bare document
// with one line of text. Prints the ratio of the two medians after the runs.
//
// The title font is read from KORVANE_TITLE_FONT_FILE when set, else DejaVu
// Sans from the system; both sides use the same one.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>

#include "ratio_reporter.h"
#include "report/schedule_pdf.h"

namespace {

QByteArray titleFont() {
    const QByteArray configured = qgetenv("KORVANE_TITLE_FONT_FILE");
    QFile file(configured.isEmpty()
                   ? QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                   : QFile::decodeName(configured));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList kRow = {
    QStringLiteral("MS-104"),
    QStringLiteral("Monthly"),
    QStringLiteral("Facilities team"),
    QStringLiteral("High"),
    QStringLiteral("12"),
    QStringLiteral("Scheduled"),
    QStringLiteral("Check the pump seals, replace worn filters and log the pressure readings "
                   "of every circuit before the heating season starts.")};

void ScheduleReport(benchmark::State& state) {
    const QByteArray font = titleFont();
    for (auto _ : state) {
        const QByteArray pdf = korvane::report::writeSchedulePdf(kRow, font);
        benchmark::DoNotOptimize(pdf.data());
        if (pdf.isEmpty()) state.SkipWithError("no document");
    }
}

// The same steps the report cannot avoid: the font through a temporary file,
// one A4 page, the three fonts in use, saved to memory.
void BareDocument(benchmark::State& state) {
    const QByteArray font = titleFont();
    for (auto _ : state) {
        QTemporaryFile file;
        file.open();
        file.write(font);
        file.close();
        HPDF_Doc doc = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
        const char* name =
            HPDF_LoadTTFontFromFile(doc, QFile::encodeName(file.fileName()).constData(), HPDF_TRUE);
        HPDF_Page page = HPDF_AddPage(doc);
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(korvane::report::kPageWidth));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(korvane::report::kPageHeight));
        HPDF_Page_BeginText(page);
        HPDF_Page_MoveTextPos(page, 56, 760);
        HPDF_Page_SetFontAndSize(page, HPDF_GetFont(doc, name, "WinAnsiEncoding"), 12);
        HPDF_Page_ShowText(page, "Maintenance ");
        HPDF_Page_SetFontAndSize(page, HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding"), 9.6f);
        HPDF_Page_ShowText(page, "Schedule ");
        HPDF_Page_SetFontAndSize(page, HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding"),
                                 9.6f);
        HPDF_Page_ShowText(page, "Details");
        HPDF_Page_EndText(page);
        HPDF_SaveToStream(doc);
        QByteArray out(static_cast<qsizetype>(HPDF_GetStreamSize(doc)), Qt::Uninitialized);
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size());
        HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
        benchmark::DoNotOptimize(out.data());
        HPDF_Free(doc);
    }
}

BENCHMARK(ScheduleReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, {{"ScheduleReport", "BareDocument"}});
}
