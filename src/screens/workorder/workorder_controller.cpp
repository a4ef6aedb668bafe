#include "screens/workorder/workorder_controller.h"

#include <QCoreApplication>
#include <QDateTime>

#include "core/day_text.h"
#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "screens/workorder/workorder_status.h"
#include "store/form_ids.h"

namespace korvane::screens {

using core::MessageKind;
using store::StoreResult;

namespace {
std::size_t slot(WorkOrderField field) { return static_cast<std::size_t>(field); }
const QString kForm = QStringLiteral("workorder");
const QString kCollection = QStringLiteral("workorder");
const QString kSubmitted = QStringLiteral("Data submitted successfully");
const QString kSubmitFailed = QStringLiteral("Failed to submit work order: ");
}  // namespace

const std::array<WorkOrderFieldInfo, 6>& WorkOrderController::fields() {
    // Texts as the form shows them, including the form's own "descripton".
    static const std::array<WorkOrderFieldInfo, 6> table{{
        {WorkOrderField::Name, QStringLiteral("nameField"), QStringLiteral("requestorName"),
         QStringLiteral("Name"), QStringLiteral("Enter your full name"), QStringLiteral("person"),
         QStringLiteral("Please enter your name")},
        {WorkOrderField::Equipment, QStringLiteral("equipmentField"),
         QStringLiteral("equipmentName"), QStringLiteral("Equipment"),
         QStringLiteral("Enter the equipment name"), QStringLiteral("build"),
         QStringLiteral("Please enter the equipment name")},
        {WorkOrderField::EquipmentId, QStringLiteral("equipmentIdField"),
         QStringLiteral("equipmentID"), QStringLiteral("ID"),
         QStringLiteral("Enter the equipment ID"), QStringLiteral("insights"),
         QStringLiteral("Please enter the equipment ID")},
        {WorkOrderField::WorkType, QStringLiteral("workTypeField"), QStringLiteral("workOrderType"),
         QStringLiteral("Work Type"), QStringLiteral("Enter the Work type"),
         QStringLiteral("settings"), QStringLiteral("Please enter the workOrder type")},
        {WorkOrderField::Description, QStringLiteral("descriptionField"),
         QStringLiteral("description"), QStringLiteral("Work descripton"),
         QStringLiteral("Enter the work description"), QStringLiteral("description"),
         QStringLiteral("Please enter the work description")},
        {WorkOrderField::Resources, QStringLiteral("resourcesField"), QStringLiteral("resources"),
         QStringLiteral("Resources"), QStringLiteral("Enter the resources required"),
         QStringLiteral("storefront"), QStringLiteral("Please enter the required resources")},
    }};
    // The table is built once and lives until the program ends, so callers may keep references
    // into it.
    return table;
}

// Looks the row up by position without comparing its field member, so the rows must stand in the
// order of the enum: Equipment has value 1 and reads the second row.
const WorkOrderFieldInfo& WorkOrderController::info(WorkOrderField field) {
    return fields()[slot(field)];
}

QStringList WorkOrderController::departments() {
    return {QStringLiteral("Civil"), QStringLiteral("Electrical"), QStringLiteral("Mechanical")};
}

QStringList WorkOrderController::priorities() {
    return {QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")};
}

// The defaults are taken by position: index 1 gives "Electrical" here and "Medium" below.
// Reordering either list changes what a new or reset form starts with.
QString WorkOrderController::defaultDepartment() { return departments().at(1); }
QString WorkOrderController::defaultPriority() { return priorities().at(1); }

WorkOrderController::WorkOrderController(QObject* parent)
    : QObject(parent),
      m_department(defaultDepartment()),
      m_priority(defaultPriority()),
      m_requestDate(QDateTime::currentDateTime().date()) {
    connect(
        &store::Outbox::instance(), &store::Outbox::failedForGood, this,
        [this](const store::OutboxWrite& write) {
            if (write.collection == kCollection && write.kind == store::OutboxWrite::Kind::Create)
                regain(write.fields);
        });
    connect(&store::FormIds::instance(), &store::FormIds::sendingChanged, this,
            [this](const QString& form, bool underWay) {
                if (form == kForm) emit busyChanged(underWay);
            });
}

bool WorkOrderController::isBusy() const { return store::FormIds::isSending(kForm); }

QString WorkOrderController::text(WorkOrderField field) const { return m_texts[slot(field)]; }

void WorkOrderController::setText(WorkOrderField field, const QString& text) {
    m_texts[slot(field)] = text;
}

// An unknown name is ignored and the earlier choice stays, so document() can only hold a listed
// department. setPriority() works the same way.
void WorkOrderController::setDepartment(const QString& department) {
    if (departments().contains(department)) m_department = department;
}

void WorkOrderController::setPriority(const QString& priority) {
    if (priorities().contains(priority)) m_priority = priority;
}

void WorkOrderController::setRequestDate(const QDate& date) {
    // The comparison also ends the round trip with a date input that is connected in both
    // directions: the value coming back equals the stored one, and no further signal is sent.
    if (!date.isValid() || date == m_requestDate) return;
    m_requestDate = date;
    emit requestDateChanged(m_requestDate);
}

QString WorkOrderController::requestDateText() const { return core::dayText(m_requestDate); }

QString WorkOrderController::message(WorkOrderField field) const { return m_messages[slot(field)]; }

store::Fields WorkOrderController::document() const {
    store::Fields doc;
    for (const auto& f : fields()) doc.insert(f.key, store::Value(text(f.field)));
    doc.insert(QStringLiteral("requestorDepartment"), store::Value(m_department));
    doc.insert(QStringLiteral("priority"), store::Value(m_priority));
    doc.insert(QStringLiteral("requestDdate"), store::Value(requestDateText()));
    // A new request starts open.
    doc.insert(workOrderStatusKey(), store::Value(workOrderStatuses().front()));
    return doc;
}

bool WorkOrderController::validate() {
    bool valid = true;
    for (const auto& f : fields()) {
        // Any character counts, blanks included: texts are stored as typed,
        // and a text too long to store whole is refused.
        const QString& typed = m_texts[slot(f.field)];
        QString& message = m_messages[slot(f.field)];
        // The message is assigned for every field, even after one has failed, so old messages
        // disappear as soon as their field passes. With only Name empty, its slot gets "Please
        // enter your name", the other five are checked as usual and the result is false.
        message = typed.isEmpty() ? f.emptyMessage : core::textLimitMessage(typed);
        valid = valid && message.isEmpty();
    }
    emit messagesChanged();
    return valid;
}

void WorkOrderController::submit() {
    if (isBusy() || !validate()) return;
    // The user may leave the screen before the add completes: the outbox,
    // the form's id and its busy state outlive it.
    const store::Fields submitted = document();
    const QString id = store::FormIds::current(kForm);
    store::FormIds::setSending(kForm, true);
    auto sent = core::thenGuarded(
        store::Outbox::instance().send({store::OutboxWrite::Kind::Create, kCollection, id,
                                        submitted, kSubmitted, kSubmitFailed}),
        qApp, [id](const store::SendOutcome& result) {
            store::FormIds::setSending(kForm, false);
            if (result.state != store::SendOutcome::State::Failed)
                store::FormIds::finish(kForm, id);
            return result;
        });
    core::thenGuarded(sent, this, [this, submitted](const store::SendOutcome& result) {
        finishSubmit(result, submitted);
    });
}

void WorkOrderController::finishSubmit(const store::SendOutcome& result,
                                       const store::Fields& submitted) {
    if (result.state == store::SendOutcome::State::Failed) {
        // The form keeps its id: Submit again sends the same record.
        emit outcome(kSubmitFailed + result.error->text(), MessageKind::Failure);
        return;
    }
    emit outcome(
        result.state == store::SendOutcome::State::Stored ? kSubmitted : store::waitingText(),
        MessageKind::Info);
    // What was typed after pressing Submit is not thrown away.
    if (document() == submitted) clearForm();
}

void WorkOrderController::regain(const store::Fields& sent) {
    for (const auto& f : fields())
        if (!m_texts[slot(f.field)].isEmpty()) return;  // the user is typing another
    for (const auto& f : fields()) {
        const auto value = sent.value(f.key);
        m_texts[slot(f.field)] = value.isString() ? value.toString() : QString();
    }
    setDepartment(sent.value(QStringLiteral("requestorDepartment")).isString()
                      ? sent.value(QStringLiteral("requestorDepartment")).toString()
                      : defaultDepartment());
    setPriority(sent.value(QStringLiteral("priority")).isString()
                    ? sent.value(QStringLiteral("priority")).toString()
                    : defaultPriority());
    emit formReset();
}

void WorkOrderController::reset() {
    store::FormIds::finish(kForm);
    clearForm();
}

void WorkOrderController::clearForm() {
    m_texts.fill(QString());
    m_messages.fill(QString());
    m_department = defaultDepartment();
    m_priority = defaultPriority();
    emit formReset();
    emit messagesChanged();
}

}  // namespace korvane::screens
