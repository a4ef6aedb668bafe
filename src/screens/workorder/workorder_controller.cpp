#include "screens/workorder/workorder_controller.h"

#include <QCoreApplication>
#include <QDateTime>

#include "core/day_text.h"
#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "screens/workorder/workorder_status.h"
#include "store/store_instance.h"

namespace korvane::screens {

using core::MessageKind;
using store::StoreResult;

namespace {
std::size_t slot(WorkOrderField field) { return static_cast<std::size_t>(field); }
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
    return table;
}

const WorkOrderFieldInfo& WorkOrderController::info(WorkOrderField field) {
    return fields()[slot(field)];
}

QStringList WorkOrderController::departments() {
    return {QStringLiteral("Civil"), QStringLiteral("Electrical"), QStringLiteral("Mechanical")};
}

QStringList WorkOrderController::priorities() {
    return {QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")};
}

QString WorkOrderController::defaultDepartment() { return departments().at(1); }
QString WorkOrderController::defaultPriority() { return priorities().at(1); }

WorkOrderController::WorkOrderController(QObject* parent)
    : QObject(parent),
      m_department(defaultDepartment()),
      m_priority(defaultPriority()),
      m_requestDate(QDateTime::currentDateTime().date()) {
    const auto store = store::Firestore::instance();
    if (store)
        m_collection = (*store)->collection(QStringLiteral("workorder"));
    else
        m_openError = store.error();
}

QString WorkOrderController::text(WorkOrderField field) const { return m_texts[slot(field)]; }

void WorkOrderController::setText(WorkOrderField field, const QString& text) {
    m_texts[slot(field)] = text;
}

void WorkOrderController::setDepartment(const QString& department) {
    if (departments().contains(department)) m_department = department;
}

void WorkOrderController::setPriority(const QString& priority) {
    if (priorities().contains(priority)) m_priority = priority;
}

void WorkOrderController::setRequestDate(const QDate& date) {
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
        message = typed.isEmpty() ? f.emptyMessage : core::textLimitMessage(typed);
        valid = valid && message.isEmpty();
    }
    emit messagesChanged();
    return valid;
}

void WorkOrderController::submit() {
    if (!validate()) return;
    if (!m_collection) {
        emit outcome(QStringLiteral("Failed to submit work order: ") + m_openError.text(),
                     MessageKind::Failure);
        return;
    }
    // The button stays live: a press that sends what an unfinished or failed
    // press sent goes under its id, anything else under a new one. The user
    // may leave the screen before the add completes.
    const store::Fields submitted = document();
    const QString id = m_attempts.idFor(submitted);
    core::thenGuarded(m_collection->add(submitted, id), this,
                      [this, submitted, id](const StoreResult<store::Document>& result) {
                          finishSubmit(result, submitted, id);
                      });
}

void WorkOrderController::finishSubmit(const StoreResult<store::Document>& result,
                                       const store::Fields& submitted, const QString& id) {
    if (!result) {
        emit outcome(QStringLiteral("Failed to submit work order: ") + result.error().text(),
                     MessageKind::Failure);
        return;
    }
    m_attempts.landed(id);
    emit outcome(QStringLiteral("Data submitted successfully"), MessageKind::Info);
    // What was typed after pressing Submit is not thrown away.
    if (document() == submitted) reset();
}

void WorkOrderController::reset() {
    m_texts.fill(QString());
    m_messages.fill(QString());
    m_department = defaultDepartment();
    m_priority = defaultPriority();
    emit formReset();
    emit messagesChanged();
}

}  // namespace korvane::screens
