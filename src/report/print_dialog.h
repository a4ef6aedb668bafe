#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace korvane::report {

// The print dialog as the print flow sees it: shown over `parent` for
// `printer` (which it may change: printer, file, copies), it calls `done`
// exactly once, with whether the user chose to print; a dialog that goes away
// unanswered counts as cancelled. The program uses the system dialog; tests
// install an answer of their own.
class PrintDialogSeam {
public:
    virtual ~PrintDialogSeam() = default;
    virtual void open(QPrinter* printer, QWidget* parent,
                      std::function<void(bool accepted)> done) = 0;

    static PrintDialogSeam& current();
    // nullptr restores the system dialog. The seam is not owned.
    static void setCurrent(PrintDialogSeam* seam);
};

}  // namespace korvane::report
