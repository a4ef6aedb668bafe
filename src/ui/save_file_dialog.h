#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korvane::ui {

// The system's save-file dialog as the export sees it: shown over `parent`
// and starting at `suggestedPath`, it calls `done` exactly once with the path
// chosen, or an empty text when the user cancelled (a dialog destroyed with
// its parent does not answer). Tests install an answer of their own.
class SaveFileDialogSeam {
public:
    virtual ~SaveFileDialogSeam() = default;
    virtual void open(QWidget* parent, const QString& title, const QString& suggestedPath,
                      std::function<void(const QString& path)> done) = 0;

    static SaveFileDialogSeam& current();
    // nullptr restores the system dialog. The seam is not owned.
    static void setCurrent(SaveFileDialogSeam* seam);
};

}  // namespace korvane::ui
