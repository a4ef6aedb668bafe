#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

namespace korvane::testing {

// A window with a message bar that holds one screen, as the main window does.
class ScreenWindow : public QWidget {
public:
    ScreenWindow() : m_bar(new ui::MessageBar(this)) {
        resize(1280, 800);
        new QVBoxLayout(this);
    }

    // Puts the screen (made with this window as its parent) in and shows it.
    template <typename Screen>
    Screen* hold(Screen* screen) {
        layout()->addWidget(screen);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        return screen;
    }

    ui::MessageBar* bar() const { return m_bar; }

private:
    ui::MessageBar* m_bar;
};

template <typename T>
T* child(QObject* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}

// Clicks the middle of a table cell (a row button, for action columns).
inline void clickCell(ui::RuledTable* table, int row, int column) {
    const QModelIndex index = table->model()->index(row, column);
    ASSERT_TRUE(index.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
}

// The dialog of that name once it shows over `screen`, else null.
inline QPointer<ui::ModalDialog> shownDialog(QObject* screen, const char* name) {
    ui::ModalDialog* d = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        d = child<ui::ModalDialog>(screen, name);
        return d && d->isVisible();
    })) << name;
    return d;
}

}  // namespace korvane::testing
