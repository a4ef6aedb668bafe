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
    // The document of one form under the form's `id`, created with the "must
    // not exist" precondition; every send of the form, whatever was edited
    // between, goes under the same id. When the id is taken, it is read back:
    // holding these fields, an earlier send landed though its answer was lost
    // and the add succeeds; holding anything else, it is an earlier version of
    // this form and is updated to these fields. A failed read back fails the
    // add with a text that says it may have been stored.
    QFuture<StoreResult<Document>> add(const Fields& fields, const QString& id) const;
    // A deleted document back under its id, with its fields. Stored once as
    // add() is, but a document that holds other fields there now is left as
    // it is, and this fails with ALREADY_EXISTS.
    QFuture<StoreResult<Document>> restore(const Fields& fields, const QString& id) const;
    // A live query of the documents that hold `field` (Backend::listen).
    Listening listen(const QString& field, ListenCallbacks callbacks) const {
        return m_backend->listen(m_name, field, std::move(callbacks));
    }
    DocumentReference doc(const QString& id) const { return {m_backend, m_name, id}; }

private:
    QFuture<StoreResult<Document>> createOnce(const Fields& fields, const QString& id,
                                              bool restoring) const;

    std::shared_ptr<Backend> m_backend;
    QString m_name;
};

}  // namespace korvane::store
