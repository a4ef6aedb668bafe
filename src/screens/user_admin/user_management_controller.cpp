#include "screens/user_admin/user_management_controller.h"

#include <algorithm>

#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "security/password_hash.h"

namespace korvane::screens {

namespace {

const QString kFullName = QStringLiteral("fullName");
const QString kEmail = QStringLiteral("email");
const QString kPassword = QStringLiteral("password");
const QString kRole = QStringLiteral("role");

store::StoreError hashFailed() {
    // Not the store's fault: the text says what happened, as it is.
    return {store::StatusCode::ResourceExhausted,
            QStringLiteral("the password could not be hashed"), true};
}

// A fresh salted hash of `password`, made on a worker.
QFuture<store::StoreResult<store::Fields>> passwordChange(const QString& password) {
    return security::hashPasswordOffThread(password).then(
        [](const std::optional<QString>& hash) -> store::StoreResult<store::Fields> {
            if (!hash) return std::unexpected(hashFailed());
            return store::Fields{{kPassword, *hash}};
        });
}

}  // namespace

UserManagementController::UserManagementController(QObject* parent)
    : lists::ListController(
          {QStringLiteral("usermanagement"), kEmail, keys(), headerRow(), kFullName,
           QStringLiteral("user")},
          {QStringLiteral("User added successfully"), QStringLiteral("Error adding user: "),
           QStringLiteral("User password updated successfully"),
           QStringLiteral("Failed to update User password: "),
           QStringLiteral("User deleted successfully"), QStringLiteral("Failed to delete User: ")},
          parent) {}

const QStringList& UserManagementController::keys() {
    static const QStringList k{kFullName, kEmail, kRole};
    return k;
}

const core::Row& UserManagementController::headerRow() {
    static const core::Row h{QStringLiteral("Full Name"), QStringLiteral("Email"),
                             QStringLiteral("Role")};
    return h;
}

const QStringList& UserManagementController::roleLabels() {
    static const QStringList labels{QStringLiteral("Administrator"),
                                    QStringLiteral("Regular User")};
    return labels;
}

QString UserManagementController::roleCode(const QString& label) {
    if (label == roleLabels()[0]) return QStringLiteral("admin");
    if (label == roleLabels()[1]) return QStringLiteral("user");
    return {};
}

QString UserManagementController::text(UserField field) const {
    return field == UserField::Role ? m_role : m_texts[std::size_t(field)];
}

void UserManagementController::setText(UserField field, const QString& text) {
    if (field == UserField::Role) return setRole(text);
    m_texts[std::size_t(field)] = text;
}

void UserManagementController::setRole(const QString& label) {
    const QString chosen = roleCode(label).isEmpty() ? QString() : label;
    if (chosen == m_role) return;
    // The list is live: choosing a role has nothing to read.
    m_role = chosen;
}

QString UserManagementController::message(UserField field) const {
    return m_messages[std::size_t(field)];
}

bool UserManagementController::validate() {
    // Only emptiness and length count: blanks, or an email without an at
    // sign, pass.
    const auto check = [](const QString& value, const char* message) {
        return value.isEmpty() ? QString::fromLatin1(message) : core::textLimitMessage(value);
    };
    m_messages = {check(text(UserField::FullName), "Please enter full name"),
                  check(text(UserField::Email), "Please enter email"),
                  check(text(UserField::Password), "Please enter password"),
                  check(m_role, "Please select role")};
    emit messagesChanged();
    return std::all_of(m_messages.begin(), m_messages.end(),
                       [](const QString& m) { return m.isEmpty(); });
}

QFuture<bool> UserManagementController::createUser() {
    if (!validate()) return QtFuture::makeReadyFuture(false);
    return addUser();
}

QFuture<bool> UserManagementController::addUser() {
    // The document is made of the form as it was when the button was pressed.
    const store::Fields form{{kFullName, text(UserField::FullName)},
                             {kEmail, text(UserField::Email)},
                             {kRole, roleCode(m_role)}};
    const store::Fields typed = typedForm();
    const QString attempt = m_forms.idFor(typed);
    const auto store = [this, form, typed, attempt](const QString& hash) {
        store::Fields document = form;
        document.insert(kPassword, hash);
        return core::thenGuarded(add(document), this, [this, typed, attempt](bool added) {
            if (added) {
                m_forms.landed(attempt);
                m_hashes.remove(attempt);
                // What was typed after pressing the button is not thrown away.
                if (typedForm() == typed) resetForm();
            }
            return added;
        });
    };
    if (const auto made = m_hashes.constFind(attempt); made != m_hashes.constEnd())
        return *made ? store(**made) : QtFuture::makeReadyFuture(false);
    m_hashes.insert(attempt, std::nullopt);
    return core::thenGuarded(
               security::hashPasswordOffThread(text(UserField::Password)), this,
               [this, attempt, store](const std::optional<QString>& hash) {
                   if (!hash) {
                       m_hashes.remove(attempt);  // the next press tries again
                       emit outcome(QStringLiteral("Error adding user: ") + hashFailed().text(),
                                    core::MessageKind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   m_hashes.insert(attempt, hash);
                   return store(*hash);
               })
        .unwrap();
}

QFuture<bool> UserManagementController::changePassword(const QString& fullName,
                                                       const QString& newPassword) {
    // Hashed, a longer password would fit the record, but it is refused as
    // everywhere else, with the message under the dialog's input.
    if (const QString tooLong = core::textLimitMessage(newPassword); !tooLong.isEmpty()) {
        emit outcome(QStringLiteral("Failed to update User password: ") + tooLong,
                     core::MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    return updateEach(fullName, [newPassword] { return passwordChange(newPassword); });
}

QString UserManagementController::lastAdministratorText(const QString& fullName) {
    return QStringLiteral("%1 is the last administrator; make another user an administrator first")
        .arg(fullName);
}

QFuture<bool> UserManagementController::changeRole(const QString& fullName,
                                                   const QString& roleLabel,
                                                   const QString& newPassword) {
    const QString code = roleCode(roleLabel);
    const bool withPassword = !newPassword.isEmpty();
    const QString succeeded = withPassword
                                  ? QStringLiteral("User role and password updated successfully")
                                  : QStringLiteral("User role updated successfully");
    const QString failed = withPassword ? QStringLiteral("Failed to update User: ")
                                        : QStringLiteral("Failed to update User role: ");
    if (code.isEmpty()) {
        emit outcome(failed + QStringLiteral("Please select role"), core::MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    if (const QString tooLong = core::textLimitMessage(newPassword); !tooLong.isEmpty()) {
        emit outcome(failed + tooLong, core::MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    const auto write = [this, fullName, code, newPassword, succeeded, failed] {
        auto written = newPassword.isEmpty()
                           ? updateWhere(fullName, {{kRole, code}})
                           : updateEachWhere(fullName, [newPassword, code] {
                                 return passwordChange(newPassword)
                                     .then([code](store::StoreResult<store::Fields> changes) {
                                         if (changes) changes->insert(kRole, code);
                                         return changes;
                                     });
                             });
        // The list shows the role: read it again.
        return core::thenGuarded(report(std::move(written), succeeded, failed), this,
                                 [this](bool done) {
                                     if (done) refresh();
                                     return done;
                                 });
    };
    if (code == QLatin1String("admin")) return write();
    // Someone else has to stay able to manage the users.
    return core::thenGuarded(
               read(), this,
               [this, fullName, failed, write](const StoreResult<Documents>& users) {
                   if (!users) {
                       emit outcome(failed + users.error().text(), core::MessageKind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   bool demotesAdmin = false;
                   bool otherAdmin = false;
                   for (const store::Document& user : *users) {
                       const auto role = user.field(kRole);
                       if (!role || *role != store::Value(QStringLiteral("admin"))) continue;
                       const auto name = user.field(kFullName);
                       const bool changed = name && *name == store::Value(fullName);
                       (changed ? demotesAdmin : otherAdmin) = true;
                   }
                   if (demotesAdmin && !otherAdmin) {
                       emit outcome(lastAdministratorText(fullName), core::MessageKind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   return write();
               })
        .unwrap();
}

QFuture<bool> UserManagementController::deleteUsers(const QString& fullName) {
    return remove(fullName);
}

store::Fields UserManagementController::typedForm() const {
    return {{kFullName, text(UserField::FullName)},
            {kEmail, text(UserField::Email)},
            {kPassword, text(UserField::Password)},
            {kRole, m_role}};
}

void UserManagementController::resetForm() {
    m_texts = {};
    m_role.clear();
    emit formReset();
}

}  // namespace korvane::screens
