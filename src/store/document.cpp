#include "store/document.h"

#include <QFutureWatcher>
#include <optional>
#include <utility>

#include "core/release_on_worker.h"
#include "store/collection_reference.h"

namespace korvane::store {

struct Document::Read {
    Read(std::shared_ptr<Backend> b, QString c, QList<DocumentData> d)
        : backend(std::move(b)), collection(std::move(c)), documents(std::move(d)) {}
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read() { core::releaseOnWorker(std::move(documents)); }

    std::shared_ptr<Backend> backend;
    QString collection;
    QList<DocumentData> documents;  // never changed: documents point into it
};

Document::Document(std::shared_ptr<Backend> backend, QString collection, DocumentData data)
    : m_read(std::make_shared<const Read>(std::move(backend), std::move(collection),
                                          QList<DocumentData>{std::move(data)})),
      m_data(m_read->documents.constData()) {}

QList<Document> Document::ofRead(std::shared_ptr<Backend> backend, QString collection,
                                 QList<DocumentData> documents) {
    const auto read = std::make_shared<const Read>(std::move(backend), std::move(collection),
                                                   std::move(documents));
    QList<Document> docs;
    docs.reserve(read->documents.size());
    for (const DocumentData& d : read->documents) docs.append(Document(read, &d));
    return docs;
}

std::optional<Value> Document::field(const QString& name) const {
    const auto it = m_data->fields.constFind(name);
    if (it == m_data->fields.constEnd()) return std::nullopt;
    return *it;
}

DocumentReference Document::reference() const {
    return {m_read->backend, m_read->collection, m_data->id};
}

QFuture<StoreResult<void>> DocumentReference::create(const Fields& fields) const {
    return m_backend->create(m_collection, m_id, fields)
        .then([](const StoreResult<DocumentData>& created) -> StoreResult<void> {
            if (!created) return std::unexpected(created.error());
            return {};
        });
}

QFuture<StoreResult<void>> DocumentReference::update(const Fields& fields,
                                                     qint64 unchangedSince) const {
    return m_backend->update(m_collection, m_id, fields, unchangedSince);
}

QFuture<StoreResult<void>> DocumentReference::remove() const {
    return m_backend->remove(m_collection, m_id);
}

namespace {
using Read = QFuture<StoreResult<QList<DocumentData>>>;

StoreResult<Documents> wrap(const std::shared_ptr<Backend>& backend, const QString& collection,
                            StoreResult<QList<DocumentData>> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return Document::ofRead(backend, collection, std::move(*r));
}

// The documents of a backend's read. Cancelling the returned future cancels
// the backend's read too, so that work nobody waits for is skipped where it
// runs; a continuation alone would not pass the cancel back.
QFuture<StoreResult<Documents>> documentsOf(const std::shared_ptr<Backend>& backend,
                                            const QString& collection, Read read) {
    // On a worker: a large read is 100,000 documents to hand over.
    // The read's list is moved, not copied: this continuation is its only
    // reader (the other copy of the read only cancels it), and the moved
    // documents' texts stay untouched until they are shown. A continuation
    // taking the result would be given a copy that shares the list, so it
    // takes the future and moves the stored result itself; the result store
    // holds a non-const object, so moving from it is sound. QFuture::takeResult
    // would not do: it resets the read's state, and the read's promise, let go
    // of later, then runs this continuation a second time.
    auto documents = read.then(QtFuture::Launch::Async, [backend, collection](Read finished) {
        if (finished.resultCount() == 0)
            return StoreResult<Documents>(storeError(
                StatusCode::Cancelled, QStringLiteral("the read ended without an answer")));
        auto& stored = const_cast<StoreResult<QList<DocumentData>>&>(*finished.constBegin());
        return wrap(backend, collection, std::move(stored));
    });
    if (documents.isFinished()) return documents;
    auto link = std::make_shared<Read>(std::move(read));
    auto* watcher = new QFutureWatcher<StoreResult<Documents>>;
    QObject::connect(watcher, &QFutureWatcherBase::canceled, watcher, [link] { link->cancel(); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, link] {
        // The watcher may hold the last reference to a large read: drop it on a worker.
        core::releaseOnWorker(watcher->future());
        core::releaseOnWorker(std::exchange(*link, {}));
        watcher->setFuture({});
        watcher->deleteLater();
    });
    watcher->setFuture(documents);
    return documents;
}
}  // namespace

QFuture<StoreResult<Documents>> CollectionReference::orderBy(const QString& field) const {
    return documentsOf(m_backend, m_name, m_backend->orderedRead(m_name, field));
}

QFuture<StoreResult<Documents>> CollectionReference::whereEqualTo(const QString& field,
                                                                  const Value& value) const {
    return documentsOf(m_backend, m_name, m_backend->equalityRead(m_name, field, value));
}

QFuture<StoreResult<Document>> CollectionReference::add(const Fields& fields) const {
    return m_backend->add(m_name, fields)
        .then([b = m_backend,
               n = m_name](const StoreResult<DocumentData>& r) -> StoreResult<Document> {
            if (!r) return std::unexpected(r.error());
            return Document(b, n, *r);
        });
}

namespace {

// The id is taken. Read it back: what this add sends means an earlier try
// landed though its answer was lost; anything else there is an earlier
// version of the same form (its id is never handed to anyone else), brought
// up to what is sent now.
// A restore instead leaves a document with other fields alone and fails.
QFuture<StoreResult<Document>> settleTakenId(const CollectionReference& self,
                                             const std::shared_ptr<Backend>& backend,
                                             const QString& id, const Fields& fields,
                                             const StoreError& taken, bool restoring) {
    return backend->get(self.name(), {id})
        .then([self, backend, id, fields, taken, restoring](
                  const StoreResult<QList<DocumentData>>& read) -> QFuture<StoreResult<Document>> {
            const auto ready = [](StoreResult<Document> r) {
                return QtFuture::makeReadyFuture(std::move(r));
            };
            if (!read)
                return ready(std::unexpected(StoreError{
                    read.error().code,
                    QStringLiteral("It may have been stored, but reading it back failed: ") +
                        read.error().text(),
                    true}));
            if (read->isEmpty())  // deleted since: the id is free again
                return restoring ? self.restore(fields, id) : self.add(fields, id);
            const DocumentData& found = read->first();
            if (found.fields == fields) return ready(Document(backend, self.name(), found));
            if (restoring) return ready(std::unexpected(taken));
            return backend->update(self.name(), id, fields)
                .then([self, backend, id, fields](const StoreResult<void>& updated) {
                    if (!updated) return StoreResult<Document>(std::unexpected(updated.error()));
                    return StoreResult<Document>(
                        Document(backend, self.name(), DocumentData{id, fields}));
                });
        })
        .unwrap();
}

}  // namespace

QFuture<StoreResult<Document>> CollectionReference::add(const Fields& fields,
                                                        const QString& id) const {
    return createOnce(fields, id, false);
}

QFuture<StoreResult<Document>> CollectionReference::restore(const Fields& fields,
                                                            const QString& id) const {
    return createOnce(fields, id, true);
}

QFuture<StoreResult<Document>> CollectionReference::createOnce(const Fields& fields,
                                                               const QString& id,
                                                               bool restoring) const {
    const CollectionReference self = *this;
    return m_backend->create(m_name, id, fields)
        .then([self, id, fields, restoring](const StoreResult<DocumentData>& created) {
            if (created)
                return QtFuture::makeReadyFuture<StoreResult<Document>>(
                    Document(self.m_backend, self.m_name, *created));
            if (created.error().code != StatusCode::AlreadyExists)
                return QtFuture::makeReadyFuture<StoreResult<Document>>(
                    std::unexpected(created.error()));
            return settleTakenId(self, self.m_backend, id, fields, created.error(), restoring);
        })
        .unwrap();
}

}  // namespace korvane::store
