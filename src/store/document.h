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

    // Stores the document under this id; when one exists there already, it
    // is left as it is and this fails with ALREADY_EXISTS.
    QFuture<StoreResult<void>> create(const Fields& fields) const;
    // Backend::update, with its `unchangedSince` precondition.
    QFuture<StoreResult<void>> update(const Fields& fields, qint64 unchangedSince = 0) const;
    QFuture<StoreResult<void>> remove() const;

private:
    std::shared_ptr<Backend> m_backend;
    QString m_collection;
    QString m_id;
};

// One document as read: its id, its fields and a reference to it. The
// documents of one read share it, and it is freed on a worker
// (core::releaseOnWorker) once the last of them is gone.
class Document {
public:
    // A document of its own.
    Document(std::shared_ptr<Backend> backend, QString collection, DocumentData data);

    const QString& id() const { return m_data->id; }
    const Fields& fields() const { return m_data->fields; }
    // When the store last wrote it (DocumentData::updateTime); 0 when unknown.
    qint64 updateTime() const { return m_data->updateTime; }
    // The value under `name`, or nothing when the document lacks it.
    std::optional<Value> field(const QString& name) const;
    DocumentReference reference() const;

    // The documents of a backend's read, in its order.
    static QList<Document> ofRead(std::shared_ptr<Backend> backend, QString collection,
                                  QList<DocumentData> documents);

private:
    struct Read;
    Document(std::shared_ptr<const Read> read, const DocumentData* data)
        : m_read(std::move(read)), m_data(data) {}

    std::shared_ptr<const Read> m_read;
    const DocumentData* m_data;  // in m_read
};

using Documents = QList<Document>;

}  // namespace korvane::store
