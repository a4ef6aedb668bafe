#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

#include "screens/user_admin/user_management_controller.h"
#include "screens/user_admin/usermanagement.h"
#include "store/firestore.h"
#include "store/local/local_backend.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

namespace korvane::testing {

inline const QString kUsers = QStringLiteral("usermanagement");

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
        m_backend = std::make_shared<FakeBackend>();
        store::Firestore::installForTesting(m_backend);
    }
    void TearDown() override {
        m_window.reset();
        // Hashes still running belong to this test.
        QThreadPool::globalInstance()->waitForDone();
        drain();
        store::Firestore::resetForTesting();
    }

    void useEmbeddedStore() {
        ASSERT_TRUE(m_dir.isValid());
        auto backend = store::openLocalBackend(m_dir.filePath(QStringLiteral("korvane.db")));
        ASSERT_TRUE(backend) << backend.error().text().toStdString();
        store::Firestore::installForTesting(*backend);
    }

    // Waits for the first read's table unless the store holds its answers.
    void open(bool waitForTable = true) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 900);
        auto* layout = new QVBoxLayout(m_window.get());
        m_screen = new screens::UserManagementScreen(m_window.get());
        layout->addWidget(m_screen);
        m_bar = new ui::MessageBar(m_window.get());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_table = child<ui::RuledTable>(m_screen, "usersTable");
        ASSERT_TRUE(m_table);
        if (waitForTable) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_table->isVisible(); }));
        }
    }

    template <typename T>
    static T* child(QObject* parent, const char* name) {
        return parent->findChild<T*>(QString::fromUtf8(name));
    }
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
    void clickCell(int row, int column) {
        const QModelIndex index = m_table->model()->index(row, column);
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualRect(index).center());
    }
    ui::ModalDialog* passwordDialog() {
        ui::ModalDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            d = child<ui::ModalDialog>(m_screen, "updatePasswordDialog");
            return d && d->isVisible();
        }));
        return d;
    }
    QStringList tableColumn(int column) const {
        QStringList texts;
        for (const auto& row : m_table->rowModel()->rows()) texts.append(row.value(column));
        return texts;
    }
    bool waitForMessage(const QString& startingWith) {
        return QTest::qWaitFor([&] { return m_bar->text().startsWith(startingWith); }, 20000);
    }

    static void drain() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeBackend> m_backend;
    std::unique_ptr<QWidget> m_window;
    screens::UserManagementScreen* m_screen = nullptr;
    ui::MessageBar* m_bar = nullptr;
    ui::RuledTable* m_table = nullptr;
};

}  // namespace korvane::testing
