#pragma once

#include <QFuture>
#include <QString>
#include <memory>

#include "store/document.h"

namespace korvane::store {

// A handle on one collection. Cheap to copy; screens keep one for their lifetime.
class CollectionReference {
public:
    CollectionReference(std::shared_ptr<Backend> backend, QString name)
        : m_backend(std::move(backend)), m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    // All documents that hold `field`, ascending in the store's value order.
    QFuture<StoreResult<Documents>> orderBy(const QString& field) const;
    // All documents whose `field` equals `value` exactly.
    QFuture<StoreResult<Documents>> whereEqualTo(const QString& field, const Value& value) const;
    // Counts and sums over the collection (Backend::aggregate).
    QFuture<StoreResult<AggregateResult>> aggregate(const AggregateQuery& query) const {
        return m_backend->aggregate(m_name, query);
    }
    // A new document with a store-assigned id.
    QFuture<StoreResult<Document>> add(const Fields& fields) const;
    // A new document under `id`, created with the "must not exist"
    // precondition; the caller reuses `id` only to send the same fields again
    // (store::AttemptIds). When the id is taken by a document holding exactly
    // these fields, an earlier attempt landed though its answer was lost, and
    // the add succeeds with that document. A taken id holding anything else
    // fails with ALREADY_EXISTS: an add never writes over a document.
    QFuture<StoreResult<Document>> add(const Fields& fields, const QString& id) const;
    // A live query of the documents that hold `field` (Backend::listen).
    Listening listen(const QString& field, ListenCallbacks callbacks) const {
        return m_backend->listen(m_name, field, std::move(callbacks));
    }
    DocumentReference doc(const QString& id) const { return {m_backend, m_name, id}; }

private:
    std::shared_ptr<Backend> m_backend;
    QString m_name;
};

}  // namespace korvane::store
