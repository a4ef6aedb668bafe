/*
 * Asks the user where to save a CSV file, through a seam that can be swapped out. current() picks
 * the installed seam or, with none set, one built-in system dialog shared by all callers. That one
 * opens without blocking, so the path reaches the caller later through its callback.
 */
#include "ui/save_file_dialog.h"

#include <QFileDialog>
#include <memory>

namespace korvane::ui {

namespace {

class SystemSaveFileDialog : public SaveFileDialogSeam {
public:
    void open(QWidget* parent, const QString& title, const QString& suggestedPath,
              std::function<void(const QString& path)> done) override {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setObjectName(QStringLiteral("saveFileDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(QStringLiteral("CSV files (*.csv)"));
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        dialog->selectFile(suggestedPath);
        // finished() comes after fileSelected() and on every other way out.
        auto answer = std::make_shared<QString>();
        // Both handlers share this string: a choice fills it before finished() reads it, and a
        // cancelled dialog leaves it empty.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [answer](const QString& path) { *answer = path; });
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer, done = std::move(done)](int) { done(*answer); });
        dialog->open();
    }
};

// Returned by reference, so setCurrent() writes the very pointer that current() reads.
SaveFileDialogSeam*& installed() {
    static SaveFileDialogSeam* seam = nullptr;
    return seam;
}

}  // namespace

SaveFileDialogSeam& SaveFileDialogSeam::current() {
    static SystemSaveFileDialog system;
    return installed() ? *installed() : system;
}

void SaveFileDialogSeam::setCurrent(SaveFileDialogSeam* seam) { installed() = seam; }

}  // namespace korvane::ui
