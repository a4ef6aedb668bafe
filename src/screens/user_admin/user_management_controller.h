#pragma once

#include <QFuture>
#include <QHash>
#include <QStringList>
#include <array>
#include <optional>

#include "core/search_filter.h"
#include "lists/list_controller.h"

namespace korvane::screens {

// The typed and chosen inputs of the "Create New User" form.
enum class UserField { FullName, Email, Password, Role };

// The user list with its form: a list controller configured for
// `usermanagement` (ordered by `email`, found by `fullName`), the form's
// texts, role choice and validation messages, and the password-hashing
// writes. Passwords are hashed on a worker; the hash is never read back.
class UserManagementController : public lists::ListController {
    Q_OBJECT
public:
    explicit UserManagementController(QObject* parent = nullptr);

    // The three keys of a user row, in column order, and their titles.
    static const QStringList& keys();
    static const core::Row& headerRow();
    // The role labels in the drop-down's order: "Administrator", "Regular User".
    static const QStringList& roleLabels();
    // "admin" for "Administrator", "user" for "Regular User", else empty.
    static QString roleCode(const QString& label);

    // Typing in the form reads nothing.
    QString text(UserField field) const;
    void setText(UserField field, const QString& text);
    // The chosen role label, empty while none is chosen.
    QString role() const { return m_role; }
    // A different choice is kept (the list, being live, is not read again).
    void setRole(const QString& label);
    // The message under `field`, empty while it has none.
    QString message(UserField field) const;

    // "Create User": checks all four inputs at once, and that no other user
    // has the e-mail (letter case aside: "A user with this e-mail already
    // exists" under the field); when they pass, adds the user. Completes with
    // true when the user was stored or waits in the outbox.
    QFuture<bool> createUser();
    // Stores the form as a new user document (the password hashed with a
    // fresh salt); after success the user shows in the list as the store
    // tells it, and the form is emptied unless it was changed meanwhile. The
    // form is one user from one emptying to the next: every press sends it
    // under the same document id (store::FormIds, kept for the process),
    // whatever was edited between, so a retry never stores the user twice. A
    // press while one is under way does nothing and completes with false.
    QFuture<bool> addUser();
    // Create User is under way: its checks and hash here, or its send, also
    // one made before the screen was left.
    bool isBusy() const;
    // One line per e-mail that two or more users on display share, letter
    // case aside ("Two users share this e-mail (ann@x); neither can sign in
    // until one is changed or deleted"), in the list's order; empty while
    // none does.
    QStringList sharedEmailNotices() const;

    // Writes a fresh hash of `newPassword` into every user with that full
    // name; completes with true when all writes succeeded (the dialog closes).
    QFuture<bool> changePassword(const QString& fullName, const QString& newPassword);
    // Writes only `role` (the code of `roleLabel`) into every user with that
    // full name, and with a password also a fresh hash of it (one salt per
    // document); completes with true when every write succeeded. Turning
    // users into regular users is refused, with a message saying why, when
    // no other stored user stays an administrator. The installation's user
    // of the login settings does not count: it is one machine's login, and
    // the other machines on the same store have only the stored ones.
    QFuture<bool> changeRole(const QString& fullName, const QString& roleLabel,
                             const QString& newPassword = QString());
    static QString lastAdministratorText(const QString& fullName);
    // Deletes every user with that full name.
    QFuture<bool> deleteUsers(const QString& fullName);

signals:
    void messagesChanged();
    void busyChanged(bool busy);
    void formReset();

private:
    bool validate();
    // The four inputs as typed, the password in the clear: never stored.
    store::Fields typedForm() const;
    void resetForm();
    void setBusy(bool busy);

    std::array<QString, 3> m_texts;  // full name, email, password
    QString m_role;
    bool m_busy = false;
    std::array<QString, 4> m_messages;
};

}  // namespace korvane::screens
