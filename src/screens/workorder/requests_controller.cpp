#include "screens/workorder/requests_controller.h"

#include "lists/document_row.h"
#include "screens/workorder/workorder_status.h"

namespace korvane::screens {

namespace {

const QString kRequestDate = QStringLiteral("requestDdate");
const QString kEquipmentId = QStringLiteral("equipmentID");
constexpr qsizetype kStatusColumn = 7;

void showOpenWhenAbsent(core::Row& row) {
    if (row.size() > kStatusColumn && row[kStatusColumn].isEmpty())
        row[kStatusColumn] = workOrderStatuses().front();
}

}  // namespace

RequestsController::RequestsController(QObject* parent)
    : lists::ListController({QStringLiteral("workorder"), kRequestDate, keys(), headerRow(),
                             kEquipmentId, QStringLiteral("work order"),
                             /*descending=*/true, &showOpenWhenAbsent},
                            {{},
                             {},
                             QStringLiteral("Work order status updated successfully"),
                             QStringLiteral("Failed to update work order status: "),
                             {},
                             {}},
                            parent) {}

const QStringList& RequestsController::keys() {
    static const QStringList k{kRequestDate,
                               QStringLiteral("requestorName"),
                               QStringLiteral("requestorDepartment"),
                               QStringLiteral("equipmentName"),
                               kEquipmentId,
                               QStringLiteral("workOrderType"),
                               QStringLiteral("priority"),
                               workOrderStatusKey()};
    return k;
}

const core::Row& RequestsController::headerRow() {
    static const core::Row h{QStringLiteral("Request Date"), QStringLiteral("Name"),
                             QStringLiteral("Department"),   QStringLiteral("Equipment"),
                             QStringLiteral("ID"),           QStringLiteral("Work Type"),
                             QStringLiteral("Priority"),     QStringLiteral("Status")};
    return h;
}

core::Row RequestsController::requestRow(const store::Fields& fields) {
    core::Row row = lists::documentRow(fields, keys());
    showOpenWhenAbsent(row);
    return row;
}

QFuture<bool> RequestsController::updateStatus(const core::Row& row, const QString& status) {
    m_target = row.mid(0, keys().size());
    auto done = update(row.value(4), {{workOrderStatusKey(), store::Value(status)}});
    m_target.clear();
    return done;
}

QFuture<store::StoreResult<store::Documents>> RequestsController::findByKey(
    const QString& keyText) const {
    auto found = ListController::findByKey(keyText);
    if (m_target.isEmpty()) return found;
    return found.then([row = m_target](const StoreResult<Documents>& documents) {
        if (!documents) return documents;
        Documents same;
        for (const auto& d : *documents)
            if (requestRow(d.fields()) == row) same.append(d);
        return StoreResult<Documents>(std::move(same));
    });
}

}  // namespace korvane::screens
