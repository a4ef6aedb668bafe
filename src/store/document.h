#pragma once

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "store/backend.h"

namespace korvane::store {

// A handle on one document, for update and delete.
class DocumentReference {
public:
    DocumentReference(std::shared_ptr<Backend> backend, QString collection, QString id)
        : m_backend(std::move(backend)), m_collection(std::move(collection)), m_id(std::move(id)) {}

    const QString& id() const { return m_id; }
    const QString& collection() const { return m_collection; }

    QFuture<StoreResult<void>> update(const Fields& fields) const;
    QFuture<StoreResult<void>> remove() const;

private:
    std::shared_ptr<Backend> m_backend;
    QString m_collection;
    QString m_id;
};

// One document as read: its id, its fields and a reference to it.
class Document {
public:
    Document(std::shared_ptr<Backend> backend, QString collection, DocumentData data)
        : m_backend(std::move(backend)), m_collection(std::move(collection)), m_data(std::move(data)) {}

    const QString& id() const { return m_data.id; }
    const Fields& fields() const { return m_data.fields; }
    // The value under `name`, or nothing when the document lacks it.
    std::optional<Value> field(const QString& name) const;
    DocumentReference reference() const { return {m_backend, m_collection, m_data.id}; }

private:
    std::shared_ptr<Backend> m_backend;
    QString m_collection;
    DocumentData m_data;
};

using Documents = QList<Document>;

}  // namespace korvane::store
