#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <memory>

#include "screens/user_admin/user_management_controller.h"
#include "screens/user_admin/user_management_screen.h"
#include "store/local/local_backend.h"
#include "store/store_instance.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/screen_window.h"

namespace korvane::testing {

inline const QString kUsers = QStringLiteral("usermanagement");

// The password is one fixed text for each user made here, so a hash that verifies later must have
// been written during the test.
inline store::Fields user(const QString& fullName, const QString& email, const QString& role) {
    return {{QStringLiteral("fullName"), fullName},
            {QStringLiteral("email"), email},
            {QStringLiteral("password"), QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$old$old")},
            {QStringLiteral("role"), role}};
}

// The user screen inside a window with a message bar, as the main window
// has, over a fresh in-memory store (or the embedded one).
class UserScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend = FakeBackend::make();
        store::Firestore::installForTesting(m_backend);
    }
    // The window goes first so the screen is gone when late hashes finish. Their queued results
    // are then delivered, and the store is reset last.
    void TearDown() override {
        m_window.reset();
        // Hashes still running belong to this test.
        QThreadPool::globalInstance()->waitForDone();
        drain();
        store::Firestore::resetForTesting();
    }

    // Call before open(). From then on m_backend no longer sees the screen's calls, so its counts
    // mean nothing. A failed ASSERT leaves only this helper, not the calling test.
    void useEmbeddedStore() {
        ASSERT_TRUE(m_dir.isValid());
        auto backend = store::openLocalBackend(m_dir.filePath(QStringLiteral("korvane.db")));
        ASSERT_TRUE(backend) << backend.error().text().toStdString();
        store::Firestore::installForTesting(*backend);
    }

    // Waits for the first read's table unless the store holds its answers.
    void open(bool waitForTable = true) {
        m_window = std::make_unique<ScreenWindow>();
        m_window->resize(1280, 900);
        m_screen = m_window->hold(new screens::UserManagementScreen(m_window.get()));
        m_bar = m_window->bar();
        m_table = child<ui::RuledTable>(m_screen, "usersTable");
        ASSERT_TRUE(m_table);
        if (waitForTable) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
        }
    }

    // "emailField" looks up "emailFieldInput". The temporary byte array lives until the call has
    // returned.
    QLineEdit* input(const char* field) const {
        return child<QLineEdit>(m_screen, (QByteArray(field) + "Input").constData());
    }
    QComboBox* roleChoice() const { return child<QComboBox>(m_screen, "roleDropdownInput"); }
    QString message(const char* field) const {
        return child<QLabel>(m_screen, (QByteArray(field) + "Message").constData())->text();
    }

    void fillForm(const QString& fullName, const QString& email, const QString& password,
                  int roleIndex) {
        input("fullNameField")->setText(fullName);
        input("emailField")->setText(email);
        input("passwordField")->setText(password);
        roleChoice()->setCurrentIndex(roleIndex);
    }
    void pressCreateUser() {
        QTest::mouseClick(child<QPushButton>(m_screen, "createUserButton"), Qt::LeftButton);
    }
    void clickCell(int row, int column) { testing::clickCell(m_table, row, column); }
    QPointer<ui::ModalDialog> passwordDialog() { return shownDialog(m_screen, "editUserDialog"); }
    QStringList tableColumn(int column) const {
        QStringList texts;
        for (const auto& row : m_table->rowModel()->rows()) texts.append(row.value(column));
        return texts;
    }
    bool waitForMessage(const QString& startingWith) {
        return QTest::qWaitFor([&] { return m_bar->text().startsWith(startingWith); }, 20000);
    }

    // Several rounds, because handling one event may queue another.
    static void drain() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
    }

    // Declared first and so removed last, after the window and the backend.
    QTemporaryDir m_dir;
    std::shared_ptr<FakeBackend> m_backend;
    std::unique_ptr<ScreenWindow> m_window;
    screens::UserManagementScreen* m_screen = nullptr;
    ui::MessageBar* m_bar = nullptr;
    ui::RuledTable* m_table = nullptr;
};

}  // namespace korvane::testing
