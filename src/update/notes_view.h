#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QTextLayout;

namespace korvane::update {

// The update dialog's notes, one row each: a small light-grey dot, a gap, and
// the note's text in mid grey, wrapped to the width (inside a word only where
// the word does not fit). One widget that lays its text out once per width
// and paints only the rows in view, so that the dialog at its limits (201
// rows of up to 1,001 characters) opens at once; a label per row would lay
// each one out many times over.
class NotesView : public QWidget {
public:
    explicit NotesView(QStringList notes, QWidget* parent = nullptr);
    ~NotesView() override;

    const QStringList& notes() const { return m_notes; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Rows {
        int width = -1;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        std::vector<int> tops;  // each row's top; one more entry: the total height
    };
    const Rows& rowsFor(int width) const;
    int textWidth(int width) const;
    int estimatedHeight() const;

    QStringList m_notes;
    mutable Rows m_rows;
    bool m_settling = false;  // a height for the new width is on its way
};

}  // namespace korvane::update
