// From a manifest's arrival to its dialog, for manifests at the edge of what
// the update check takes (1 MiB): the worker's reading of the answer, and the
// UI thread's building and opening of the dialog at its limits (200 notes of
// 1,000 characters and the line that counts the rest). Together they stay
// under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/modal_dialog.h"
#include "update/update_controller.h"
#include "update/update_manifest.h"
#include "update/update_page.h"

namespace {

using namespace korvane::update;

QByteArray manifestOf(const QByteArray& note, qsizetype count) {
    QByteArray json = R"({"version": 0.3, "windows_file_name": "korvane.exe", "description": [)";
    for (qsizetype i = 0; i < count; ++i) {
        if (i) json += ',';
        json += '"' + note + '"';
    }
    return json + "]}";
}

void readAnswer(benchmark::State& state, const QByteArray& body) {
    for (auto _ : state) {
        const ManifestReading reading = readManifestAnswer(body, "application/json");
        benchmark::DoNotOptimize(reading.offer->notes.size());
    }
}

void BM_ReadManifestOf262000Notes(benchmark::State& state) {
    readAnswer(state, manifestOf("a", 262'000));
}
BENCHMARK(BM_ReadManifestOf262000Notes)->Unit(benchmark::kMillisecond);

void BM_ReadManifestOfLongNotes(benchmark::State& state) {
    readAnswer(state, manifestOf(QByteArray(5'000, 'w'), 200));
}
BENCHMARK(BM_ReadManifestOfLongNotes)->Unit(benchmark::kMillisecond);

void BM_OpenDialogAtItsLimits(benchmark::State& state) {
    UpdateOffer offer;
    offer.versionText = QStringLiteral("0.3");
    offer.newer = true;
    // Words, so that every note wraps over several lines.
    const QString note = QStringLiteral("Fixed ").repeated(kMaxNoteLength / 6) + QChar(0x2026);
    for (qsizetype i = 0; i < kMaxNotes; ++i) offer.notes << note;
    offer.notes << QStringLiteral("\u2026and 261800 more");
    QWidget window;
    auto* page = new UpdatePage(&window);
    (new QVBoxLayout(&window))->addWidget(page);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        emit page->controller()->dialogRequested(offer);
        auto* dialog = page->findChild<korvane::ui::ModalDialog*>(QStringLiteral("updateDialog"));
        // Until its first frame is laid out and painted.
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog->grab().size());
        state.PauseTiming();
        delete dialog;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDialogAtItsLimits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
