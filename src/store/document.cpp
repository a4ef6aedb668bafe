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

QFuture<StoreResult<void>> DocumentReference::update(const Fields& fields) const {
    return m_backend->update(m_collection, m_id, fields);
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

// The field a check of a taken id reads by: a text picks out fewest
// documents the longer it is, but one past the store's index limit (1,500
// bytes) may not be found by equality, so such texts are passed over, as
// are values that equality does not match (null, reals: NaN) and nested ones.
std::optional<std::pair<QString, Value>> fieldToFindBy(const Fields& fields) {
    constexpr qsizetype kIndexedBytes = 1500;
    std::optional<std::pair<QString, Value>> best;
    qsizetype bestBytes = -1;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const auto kind = it->kind();
        if (kind != Value::Kind::String && kind != Value::Kind::Integer &&
            kind != Value::Kind::Boolean)
            continue;
        const qsizetype bytes = it->isString() ? it->toString().toUtf8().size() : 0;
        if (bytes > kIndexedBytes || bytes <= bestBytes) continue;
        best = {it.key(), *it};
        bestBytes = bytes;
    }
    return best;
}

}  // namespace

QFuture<StoreResult<Document>> CollectionReference::add(const Fields& fields,
                                                        const QString& id) const {
    const CollectionReference self = *this;
    return m_backend->create(m_name, id, fields)
        .then([self, id, fields](const StoreResult<DocumentData>& created) {
            if (created)
                return QtFuture::makeReadyFuture<StoreResult<Document>>(
                    Document(self.m_backend, self.m_name, *created));
            const auto findBy = fieldToFindBy(fields);
            if (created.error().code != StatusCode::AlreadyExists || !findBy)
                return QtFuture::makeReadyFuture<StoreResult<Document>>(
                    std::unexpected(created.error()));
            // The id is taken. Only an earlier attempt with these very fields
            // (its answer lost) counts as this add; anything else there is
            // another record, never written over.
            const StoreError taken = created.error();
            return self.whereEqualTo(findBy->first, findBy->second)
                .then([id, fields,
                       taken](const StoreResult<Documents>& found) -> StoreResult<Document> {
                    if (!found) return std::unexpected(found.error());
                    for (const Document& document : *found)
                        if (document.id() == id && document.fields() == fields) return document;
                    return std::unexpected(taken);
                });
        })
        .unwrap();
}

}  // namespace korvane::store
