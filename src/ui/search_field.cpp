/*
 * Provides the outlined search input, which keeps no state beyond the text of QLineEdit itself.
 */
#include "ui/search_field.h"

#include <QAction>
#include <QKeyEvent>

#include "ui/icons.h"
#include "ui/theme.h"

namespace korvane::ui {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchField"));
    setAccessibleName(QStringLiteral("Search"));
    setPlaceholderText(QStringLiteral("Search"));
    addAction(materialIcon(QStringLiteral("search"), theme::kBody.darker(130), 22),
              QLineEdit::LeadingPosition);
    setMinimumHeight(48);
    // A style sheet selector writes the :: of a namespaced class as two hyphens, so renaming the
    // namespace or class means changing both rules.
    setStyleSheet(
        QStringLiteral("korvane--ui--SearchField { border: 1px solid #8A8D9A; border-radius: 4px;"
                       " padding: 4px 8px; background: transparent; }"
                       "korvane--ui--SearchField:focus { border: 2px solid #90CAF9; }"));
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    // An empty field lets Escape go on to whatever holds it.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        // clear() emits textChanged, so listeners see the empty text. Accepting the key keeps the
        // same press from reaching a parent.
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace korvane::ui
