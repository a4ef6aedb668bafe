#include "lists/list_controller.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "core/csv.h"
#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "lists/listed_rows.h"
#include "store/store_instance.h"

namespace korvane::lists {

using core::MessageKind;
using store::StoreError;

namespace {

using Write = QFuture<store::StoreResult<void>>;

// Completes, after every write, with the first failure in the order given
// (or nothing when all succeeded).
QFuture<ListController::WriteOutcome> firstFailureOf(QList<Write> writes) {
    if (writes.isEmpty()) return QtFuture::makeReadyFuture(ListController::WriteOutcome());
    return QtFuture::whenAll(writes.begin(), writes.end())
        .then([](const QList<Write>& done) -> ListController::WriteOutcome {
            for (const auto& write : done) {
                if (write.resultCount() == 0)
                    return StoreError{store::StatusCode::Cancelled, QStringLiteral("cancelled")};
                const auto result = write.result();
                if (!result) return result.error();
            }
            return std::nullopt;
        });
}

// Looks the documents up, then starts `write` on each of them at once. The
// look-up's continuation runs in the application's context, not the
// controller's: a write the user asked for still goes out after the screen
// is left.
template <typename WriteOne>
QFuture<ListController::WriteOutcome> writeEach(QFuture<store::StoreResult<store::Documents>> found,
                                                WriteOne write) {
    return core::thenGuarded(
               std::move(found), qApp,
               [write = std::move(write)](const store::StoreResult<store::Documents>& documents) {
                   if (!documents)
                       return QtFuture::makeReadyFuture(
                           ListController::WriteOutcome(documents.error()));
                   QList<Write> writes;
                   for (const auto& document : *documents) writes.append(write(document));
                   return firstFailureOf(std::move(writes));
               })
        .unwrap();
}

// A text over the limit refuses the whole write: it is never stored cut short.
std::optional<StoreError> textOverLimit(const store::Fields& fields) {
    for (const auto& value : fields)
        if (value.isString() && value.toString().size() > core::kTextLimit)
            return StoreError{
                store::StatusCode::InvalidArgument,
                QStringLiteral("a text is longer than %1 characters").arg(core::kTextLimit), true};
    return std::nullopt;
}

// The header row, then the data rows of `shown`: the header leads what is
// shown only when the search text kept it (a data row with the very same
// texts would then be kept too, so it cannot stand first on its own).
QList<core::Row> withHeaderFirst(const core::Row& header, const QList<core::Row>& shown) {
    const qsizetype skip = !shown.isEmpty() && shown.first() == header ? 1 : 0;
    QList<core::Row> rows;
    rows.reserve(shown.size() - skip + 1);
    rows.append(header);
    for (qsizetype i = skip; i < shown.size(); ++i) rows.append(shown.at(i));
    return rows;
}

}  // namespace

ListController::ListController(ListConfig config, OutcomeTexts texts, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_texts(std::move(texts)),
      m_list(new ListedRows(m_config.header, m_config.keys, this)) {
    connect(m_list, &ListedRows::rowsChanged, this, &ListController::rowsChanged);
    const auto store = store::Firestore::instance();
    if (store)
        m_collection = (*store)->collection(m_config.collection);
    else
        m_openError = store.error();
}

QFuture<store::StoreResult<store::Documents>> ListController::read() const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->orderBy(m_config.orderKey);
}

QFuture<store::StoreResult<store::Documents>> ListController::findByKey(
    const QString& keyText) const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->whereEqualTo(m_config.matchKey, store::Value(keyText));
}

void ListController::refresh() {
    m_list->read([this] { return read(); });
}

void ListController::setSearchText(const QString& text) {
    m_list->setSearchText(text);
    refresh();
}

const QString& ListController::searchText() const { return m_list->searchText(); }

core::ListState ListController::state() const { return m_list->state(); }

QString ListController::readFailure() const {
    if (state() != core::ListState::Failed || !m_list->failure()) return {};
    return m_list->failure()->text();
}

bool ListController::isReading() const { return m_list->isReading(); }

QList<core::Row> ListController::visibleRows() const { return m_list->visibleRows(); }

QFuture<bool> ListController::add(const store::Fields& fields) {
    if (const auto refused = textOverLimit(fields)) {
        emit outcome(m_texts.addFailed + refused->text(), MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    const QString id = m_addAttempts.idFor(fields);
    auto added =
        m_collection
            ? m_collection->add(fields, id)
            : QtFuture::makeReadyFuture<StoreResult<store::Document>>(std::unexpected(m_openError));
    return core::thenGuarded(added, this, [this, id](const StoreResult<store::Document>& result) {
        if (!result) {
            emit outcome(m_texts.addFailed + result.error().text(), MessageKind::Failure);
            return false;
        }
        m_addAttempts.landed(id);
        emit outcome(m_texts.added, MessageKind::Info);
        return true;
    });
}

QFuture<ListController::WriteOutcome> ListController::updateWhere(const QString& keyText,
                                                                  const store::Fields& changes) {
    if (const auto refused = textOverLimit(changes))
        return QtFuture::makeReadyFuture(WriteOutcome(refused));
    return writeEach(findByKey(keyText), [changes](const store::Document& document) {
        return document.reference().update(changes);
    });
}

QFuture<ListController::WriteOutcome> ListController::updateEachWhere(const QString& keyText,
                                                                      ChangesFor changesFor) {
    return writeEach(
        findByKey(keyText), [guard = QPointer<ListController>(this),
                             changesFor = std::move(changesFor)](const store::Document& document) {
            return core::thenGuarded(
                       changesFor(), qApp,
                       [guard, document](const StoreResult<store::Fields>& changes) -> Write {
                           if (!guard)
                               return QtFuture::makeReadyFuture<StoreResult<void>>(
                                   store::storeError(store::StatusCode::Cancelled,
                                                     QStringLiteral("the screen was closed")));
                           if (!changes)
                               return QtFuture::makeReadyFuture<StoreResult<void>>(
                                   std::unexpected(changes.error()));
                           return document.reference().update(*changes);
                       })
                .unwrap();
        });
}

QFuture<ListController::WriteOutcome> ListController::removeWhere(const QString& keyText) {
    return writeEach(findByKey(keyText),
                     [](const store::Document& document) { return document.reference().remove(); });
}

QFuture<bool> ListController::update(const QString& keyText, const store::Fields& changes) {
    return report(updateWhere(keyText, changes), m_texts.updated, m_texts.updateFailed);
}

QFuture<bool> ListController::updateEach(const QString& keyText, ChangesFor changesFor) {
    return report(updateEachWhere(keyText, std::move(changesFor)), m_texts.updated,
                  m_texts.updateFailed);
}

QFuture<bool> ListController::remove(const QString& keyText) {
    return report(removeWhere(keyText), m_texts.removed, m_texts.removeFailed);
}

QFuture<bool> ListController::exportTo(const QString& path) {
    using Written = std::expected<qsizetype, QString>;
    // Building and writing 100,000 rows takes long enough to stall the
    // window, so the worker gets the rows as they are now and does both.
    auto written =
        QtConcurrent::run([header = m_config.header, shown = visibleRows(), path]() -> Written {
            const auto rows = withHeaderFirst(header, shown);
            const auto saved = core::saveFileWhole(path, core::csvDocument(rows));
            if (!saved) return std::unexpected(saved.error());
            return rows.size() - 1;
        });
    return core::thenGuarded(std::move(written), this, [this, path](const Written& result) {
        if (!result) {
            emit outcome(QStringLiteral("Failed to export: ") + result.error(),
                         MessageKind::Failure);
            return false;
        }
        emit outcome(QStringLiteral("Exported %1 rows to %2")
                         .arg(QString::number(*result), QDir::toNativeSeparators(path)),
                     MessageKind::Info);
        return true;
    });
}

QFuture<bool> ListController::report(QFuture<WriteOutcome> done, const QString& succeeded,
                                     const QString& failed) {
    return core::thenGuarded(std::move(done), this,
                             [this, succeeded, failed](const WriteOutcome& error) {
                                 if (error) {
                                     emit outcome(failed + error->text(), MessageKind::Failure);
                                     return false;
                                 }
                                 emit outcome(succeeded, MessageKind::Info);
                                 return true;
                             });
}

}  // namespace korvane::lists
