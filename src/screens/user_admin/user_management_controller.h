#pragma once

#include <QFuture>
#include <QHash>
#include <QStringList>
#include <array>
#include <optional>

#include "core/search_filter.h"
#include "lists/list_controller.h"
#include "store/attempt_ids.h"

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

    // "Create User": checks all four inputs at once; when they pass, adds the
    // user. Completes with true when the user was stored.
    QFuture<bool> createUser();
    // Stores the form as a new user document (the password hashed with a
    // fresh salt); after success the user shows in the list as the store
    // tells it, and the form is emptied unless it was changed meanwhile.
    // Pressing again with the same form while its user is not stored yet
    // sends the very same document (hash included), so a retry never stores
    // the user twice; while that hash is still being made the press adds
    // nothing of its own and completes with false. A changed form is a user
    // of its own.
    QFuture<bool> addUser();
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
    void formReset();

private:
    bool validate();
    // The four inputs as typed, the password in the clear: never stored.
    store::Fields typedForm() const;
    void resetForm();

    std::array<QString, 3> m_texts;  // full name, email, password
    QString m_role;
    // The forms of presses whose user is not stored yet, and the hash each
    // was sent with (none while it is being made), by attempt.
    store::AttemptIds m_forms;
    QHash<QString, std::optional<QString>> m_hashes;
    std::array<QString, 4> m_messages;
};

}  // namespace korvane::screens
