#pragma once

#include <QLabel>

class QTextLayout;

namespace korvane::ui {

// A plain-text label that wraps at word boundaries and, for a word longer
// than its width (a long id, an address), anywhere in the word, so a long
// text takes more lines rather than widening the dialog that shows it.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays `layout` out in lines of `width`; returns the size it takes.
    QSizeF laidOut(QTextLayout& layout, qreal width) const;
};

}  // namespace korvane::ui
