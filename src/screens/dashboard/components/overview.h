#pragma once

#include <QWidget>

namespace korvane::screens {

// The dashboard's first tab: a blue panel of fixed key figures and a body area.
// The figures are fixed texts, not counted from the stored records.
class OverViewScreen : public QWidget {
    Q_OBJECT
public:
    explicit OverViewScreen(QWidget* parent = nullptr);
};

}  // namespace korvane::screens
