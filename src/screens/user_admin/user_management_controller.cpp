#include "screens/user_admin/user_management_controller.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "security/password_hash.h"
#include "store/form_ids.h"

namespace korvane::screens {

namespace {

const QString kFullName = QStringLiteral("fullName");
const QString kEmail = QStringLiteral("email");
const QString kPassword = QStringLiteral("password");
const QString kRole = QStringLiteral("role");
const QString kForm = QStringLiteral("createUser");

// Adding a user and changing a password share this error, so both report a failed hash in the same
// words.
store::StoreError hashFailed() {
    // Not the store's fault: the text says what happened, as it is.
    return {store::StatusCode::ResourceExhausted,
            QStringLiteral("the password could not be hashed"), true};
}

// A fresh salted hash of `password`, made on a worker.
QFuture<store::StoreResult<store::Fields>> passwordChange(const QString& password) {
    return security::hashPasswordOffThread(password).then(
        [](const std::optional<QString>& hash) -> store::StoreResult<store::Fields> {
            // Without a hash the change ends as an error, so there are no fields that could be
            // written.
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
          parent) {
    connect(&store::FormIds::instance(), &store::FormIds::sendingChanged, this,
            [this](const QString& form) {
                if (form == kForm) emit busyChanged(isBusy());
            });
}

// The password key is left out, so the hash gets no column. The full name must stay first, because
// the screen's row actions take cell 0 as the name to act on.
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

// Relies on the order of roleLabels(): swapping the labels without swapping the codes would store
// the opposite role.
QString UserManagementController::roleCode(const QString& label) {
    if (label == roleLabels()[0]) return QStringLiteral("admin");
    if (label == roleLabels()[1]) return QStringLiteral("user");
    return {};
}

// m_texts has places for the enum values 0 to 2 only. Role is 3 and would index past the end, so
// it is answered from m_role first.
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
    // The order has to be that of UserField, because message() uses the enum value as index. All
    // four are replaced together, so a corrected input also loses its old message.
    m_messages = {check(text(UserField::FullName), "Please enter full name"),
                  check(text(UserField::Email), "Please enter email"),
                  check(text(UserField::Password), "Please enter password"),
                  check(m_role, "Please select role")};
    emit messagesChanged();
    return std::all_of(m_messages.begin(), m_messages.end(),
                       [](const QString& m) { return m.isEmpty(); });
}

bool UserManagementController::isBusy() const { return m_busy || store::FormIds::isSending(kForm); }

QFuture<bool> UserManagementController::createUser() {
    if (isBusy() || !validate()) return QtFuture::makeReadyFuture(false);
    // Sign-in matches e-mails lower-cased, so two that differ only in case
    // would lock each other out. The users are few: all of them are read.
    setBusy(true);
    const QString email = text(UserField::Email).toLower();
    const QString formId = store::FormIds::current(kForm);
    return core::thenGuarded(
               read(), this,
               [this, email, formId](const StoreResult<Documents>& users) -> QFuture<bool> {
                   setBusy(false);
                   if (!users) {
                       emit outcome(QStringLiteral("Error adding user: ") + users.error().text(),
                                    core::MessageKind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   for (const auto& user : *users) {
                       const auto stored = user.field(kEmail);
                       if (user.id() != formId && stored && stored->isString() &&
                           stored->toString().toLower() == email) {
                           m_messages[std::size_t(UserField::Email)] =
                               QStringLiteral("A user with this e-mail already exists");
                           emit messagesChanged();
                           return QtFuture::makeReadyFuture(false);
                       }
                   }
                   return addUser();
               })
        .unwrap();
}

void UserManagementController::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged(isBusy());
}

QFuture<bool> UserManagementController::addUser() {
    if (isBusy()) return QtFuture::makeReadyFuture(false);
    // The document is made of the form as it was when the button was pressed.
    const store::Fields form{{kFullName, text(UserField::FullName)},
                             {kEmail, text(UserField::Email)},
                             {kRole, roleCode(m_role)}};
    const store::Fields typed = typedForm();
    const QString formId = store::FormIds::current(kForm);
    setBusy(true);
    return core::thenGuarded(
               security::hashPasswordOffThread(text(UserField::Password)), this,
               [this, form, typed, formId](const std::optional<QString>& hash) {
                   if (!hash) {
                       setBusy(false);
                       emit outcome(QStringLiteral("Error adding user: ") + hashFailed().text(),
                                    core::MessageKind::Failure);
                       return QtFuture::makeReadyFuture(false);
                   }
                   store::Fields document = form;
                   document.insert(kPassword, *hash);
                   // From here the send outlives the screen: the form stays
                   // busy, and its id is done with, whoever shows it then.
                   store::FormIds::setSending(kForm, true);
                   setBusy(false);
                   auto sent = core::thenGuarded(
                       sendAdd(document, formId), qApp, [formId](const store::SendOutcome& result) {
                           store::FormIds::setSending(kForm, false);
                           if (result.state != store::SendOutcome::State::Failed)
                               store::FormIds::finish(kForm, formId);
                           return result;
                       });
                   return core::thenGuarded(sent, this,
                                            [this, typed](const store::SendOutcome& result) {
                                                const bool added = reportAdd(result);
                                                if (added) {
                                                    // What was typed after pressing the button
                                                    // is not thrown away.
                                                    if (typedForm() == typed) resetForm();
                                                }
                                                return added;
                                            });
               })
        .unwrap();
}

QStringList UserManagementController::sharedEmailNotices() const {
    const QList<core::Row> rows = visibleRows();
    QHash<QString, qsizetype> users;    // lower-cased e-mail -> how many
    QHash<QString, QString> firstSeen;  // lower-cased e-mail -> as the first row has it
    QStringList order;
    // The header row leads; the e-mail is the second column.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QString email = rows.at(i).value(1).toLower();
        if (!firstSeen.contains(email)) firstSeen.insert(email, rows.at(i).value(1));
        if (users[email]++ == 1) order.append(firstSeen.value(email));
    }
    QStringList notices;
    for (const QString& email : order) {
        const qsizetype count = users.value(email.toLower());
        notices.append(count == 2 ? QStringLiteral("Two users share this e-mail (%1); neither can "
                                                   "sign in until one is changed or deleted")
                                        .arg(email)
                                  : QStringLiteral("%1 users share this e-mail (%2); none can "
                                                   "sign in until all but one are changed or "
                                                   "deleted")
                                        .arg(QString::number(count), email));
    }
    return notices;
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
    // Passes a function instead of a finished hash, since each call makes a new one with its own
    // salt.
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
        // The list shows the role as the store tells it.
        return updateEachSaying(
            fullName,
            [newPassword, code]() -> QFuture<store::StoreResult<store::Fields>> {
                if (newPassword.isEmpty())
                    return QtFuture::makeReadyFuture(
                        store::StoreResult<store::Fields>(store::Fields{{kRole, code}}));
                return passwordChange(newPassword)
                    .then([code](store::StoreResult<store::Fields> changes) {
                        if (changes) changes->insert(kRole, code);
                        return changes;
                    });
            },
            succeeded, failed);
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

// Serves to tell forms apart, so it keeps the role's label; addUser() builds the stored document
// separately, with the role code and the hash.
store::Fields UserManagementController::typedForm() const {
    return {{kFullName, text(UserField::FullName)},
            {kEmail, text(UserField::Email)},
            {kPassword, text(UserField::Password)},
            {kRole, m_role}};
}

// Clears the state before emitting. When the emptied drop-down then reports its change, setRole()
// finds the same empty choice and does not read the list again.
void UserManagementController::resetForm() {
    m_texts = {};
    m_role.clear();
    emit formReset();
}

}  // namespace korvane::screens
