#pragma once

#include <QFuture>

#include "lists/list_controller.h"

namespace korvane::screens {

// The list of work order requests, newest request date first, with their
// status; a request stored without one reads "Open". Its one write is a
// request's status.
class RequestsController : public lists::ListController {
    Q_OBJECT
public:
    // Opens the `workorder` collection of the process-wide store.
    explicit RequestsController(QObject* parent = nullptr);

    static const QStringList& keys();
    static const core::Row& headerRow();
    // The row a request shows.
    static core::Row requestRow(const store::Fields& fields);

    // Writes `status` alone into the request the row shows, found by its
    // equipment ID among the requests whose texts are all the row's (two
    // requests alike in every text are one to the user, and both change).
    QFuture<bool> updateStatus(const core::Row& row, const QString& status);

    QFuture<StoreResult<Documents>> findByKey(const QString& keyText) const override;

private:
    core::Row m_target;  // the row updateStatus writes, while it looks it up
};

}  // namespace korvane::screens
