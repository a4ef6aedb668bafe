#pragma once

#include <QLineEdit>

namespace korvane::ui {

// The one-line search input of the list screens: hint "Search", a magnifier
// at its start, outlined. Its textChanged signal is the search text; Escape
// clears it.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace korvane::ui
