#include "report/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace korvane::report {

namespace {

// The system print dialog, opened window-modal without a nested event loop.
class SystemPrintDialog : public PrintDialogSeam {
public:
    void open(QPrinter* printer, QWidget* parent, std::function<void(bool)> done) override {
        auto* dialog = new QPrintDialog(printer, parent);
        dialog->setObjectName(QStringLiteral("printDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Called once: on the answer, or when the dialog is destroyed with its
        // parent before an answer.
        auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
        auto reply = [answer](bool accepted) {
            if (!*answer) return;
            const auto call = std::exchange(*answer, nullptr);
            call(accepted);
        };
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [reply](int result) { reply(result == QDialog::Accepted); });
        QObject::connect(dialog, &QObject::destroyed, dialog, [reply] { reply(false); });
        dialog->open();
    }
};

SystemPrintDialog& systemDialog() {
    static SystemPrintDialog dialog;
    return dialog;
}

PrintDialogSeam*& installed() {
    static PrintDialogSeam* seam = nullptr;
    return seam;
}

}  // namespace

PrintDialogSeam& PrintDialogSeam::current() { return installed() ? *installed() : systemDialog(); }

void PrintDialogSeam::setCurrent(PrintDialogSeam* seam) { installed() = seam; }

}  // namespace korvane::report
