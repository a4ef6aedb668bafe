/*
 * Builds the page for a side-bar entry through the entry's own create function. A plain titled
 * page stands in when the index is out of range or create returns null.
 */
#include "screens/main/screen_factory.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/main/side_bar_entries.h"
#include "ui/theme.h"

namespace korvane::mainscreen {

namespace {
// An empty page with the entry's name, for an entry without a screen of its own.
QWidget* placeholder(const QString& label, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(page);
    // Leading spaces in a label would push the centred title to the right.
    auto* title = new QLabel(label.trimmed(), page);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    ui::theme::applyTextRole(title, ui::theme::TextRole::HeadlineSmall);
    layout->addWidget(title);
    return page;
}
}  // namespace

QWidget* createScreen(int index, QWidget* parent) {
    const auto entries = sideBarEntries();
    // An index outside the list, such as -1, gives a page with an empty title.
    if (index < 0 || std::size_t(index) >= entries.size()) return placeholder(QString(), parent);
    const SideBarEntry& entry = entries[std::size_t(index)];
    if (QWidget* screen = entry.create(parent)) return screen;
    return placeholder(entry.label, parent);
}

}  // namespace korvane::mainscreen
