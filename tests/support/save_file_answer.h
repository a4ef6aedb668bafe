#pragma once

#include <QStringList>

#include "ui/save_file_dialog.h"

namespace korvane::testing {

// Stands in for the save-file dialog while it lives: notes each suggested
// path and answers with `answer` (empty: cancelled).
class SaveFileAnswer : public ui::SaveFileDialogSeam {
public:
    explicit SaveFileAnswer(QString answer = {}) : answer(std::move(answer)) {
        ui::SaveFileDialogSeam::setCurrent(this);
    }
    ~SaveFileAnswer() override { ui::SaveFileDialogSeam::setCurrent(nullptr); }

    void open(QWidget*, const QString&, const QString& suggestedPath,
              std::function<void(const QString&)> done) override {
        suggested.append(suggestedPath);
        done(answer);
    }

    QString answer;
    QStringList suggested;
};

}  // namespace korvane::testing
