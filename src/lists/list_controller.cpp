#include "lists/list_controller.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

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
using WriteOutcome = ListController::WriteOutcome;

// Completes after every write with each one's failure, or nothing, in the
// order given.
QFuture<QList<WriteOutcome>> outcomesOf(QList<Write> writes) {
    if (writes.isEmpty()) return QtFuture::makeReadyFuture(QList<WriteOutcome>());
    return QtFuture::whenAll(writes.begin(), writes.end()).then([](const QList<Write>& done) {
        QList<WriteOutcome> outcomes;
        for (const auto& write : done) {
            if (write.resultCount() == 0) {
                outcomes.append(
                    StoreError{store::StatusCode::Cancelled, QStringLiteral("cancelled")});
                continue;
            }
            const auto result = write.result();
            outcomes.append(result ? WriteOutcome() : WriteOutcome(result.error()));
        }
        return outcomes;
    });
}

WriteOutcome firstFailure(const QList<WriteOutcome>& outcomes) {
    for (const auto& outcome : outcomes)
        if (outcome) return outcome;
    return std::nullopt;
}

// What writing the documents a look-up found came to: the first failure, and
// the documents whose own write succeeded.
struct Written {
    WriteOutcome failure;
    QList<store::DocumentData> done;
};

// Looks the documents up, then starts `write` on each of them at once; when
// none is found, nothing is written and `nothingFound` is the failure. The
// look-up's continuation runs in the application's context, not the
// controller's: a write the user asked for still goes out after the screen
// is left.
template <typename WriteOne>
QFuture<Written> writeEach(QFuture<store::StoreResult<store::Documents>> found, WriteOne write,
                           StoreError nothingFound) {
    return core::thenGuarded(
               std::move(found), qApp,
               [write = std::move(write), nothingFound](
                   const store::StoreResult<store::Documents>& documents) -> QFuture<Written> {
                   if (!documents) return QtFuture::makeReadyFuture(Written{documents.error(), {}});
                   if (documents->isEmpty())
                       return QtFuture::makeReadyFuture(Written{nothingFound, {}});
                   QList<Write> writes;
                   QList<store::DocumentData> written;
                   for (const auto& document : *documents) {
                       writes.append(write(document));
                       written.append({document.id(), document.fields()});
                   }
                   return outcomesOf(std::move(writes))
                       .then([written](const QList<WriteOutcome>& outcomes) {
                           Written result{firstFailure(outcomes), {}};
                           for (qsizetype i = 0; i < outcomes.size(); ++i)
                               if (!outcomes.at(i)) result.done.append(written.at(i));
                           return result;
                       });
               })
        .unwrap();
}

QFuture<WriteOutcome> failureOf(QFuture<Written> written) {
    return written.then([](const Written& w) { return w.failure; });
}

// "inventory items": the names are plain nouns that take an s.
QString recordsText(const QString& recordName, qsizetype count) {
    return count == 1 ? recordName : recordName + u's';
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
      m_list(new ListedRows(m_config.header, m_config.keys, m_config.orderKey, this)) {
    connect(m_list, &ListedRows::rowsChanged, this, &ListController::rowsChanged);
    m_list->setRowShape(m_config.descending, m_config.adjustRow);
    connect(m_list, &ListedRows::rowInserted, this, &ListController::rowInserted);
    connect(m_list, &ListedRows::rowRemoved, this, &ListController::rowRemoved);
    connect(m_list, &ListedRows::rowUpdated, this, &ListController::rowUpdated);
    connect(m_list, &ListedRows::linkChanged, this, &ListController::connectionChanged);
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(std::chrono::seconds(10));
    connect(&m_undoTimer, &QTimer::timeout, this, &ListController::endUndoOffer);
    // A later message takes the place of the delete's, and its undo with it.
    connect(this, &ListController::outcome, this, &ListController::endUndoOffer);
    const auto store = store::Firestore::instance();
    if (store)
        m_collection = (*store)->collection(m_config.collection);
    else
        m_openError = store.error();
}

ListController::~ListController() {
    // The live query goes before the store handle it runs on.
    delete m_list;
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
    m_list->follow([this](store::ListenCallbacks callbacks) {
        if (!m_collection) return store::failedListen(std::move(callbacks), m_openError);
        return m_collection->listen(m_config.orderKey, std::move(callbacks));
    });
}

void ListController::setSearchText(const QString& text) { m_list->setSearchText(text); }

const QString& ListController::searchText() const { return m_list->searchText(); }

core::ListState ListController::state() const { return m_list->state(); }

QString ListController::readFailure() const {
    if (state() != core::ListState::Failed || !m_list->failure()) return {};
    return m_list->failure()->text();
}

QString ListController::failureText() const {
    const QString reason = readFailure();
    if (reason.isEmpty()) return {};
    return reason + (m_list->link() == store::ListenStatus::State::Failed
                         ? QStringLiteral("\nRefresh to try again.")
                         : QStringLiteral("\nTrying again…"));
}

bool ListController::isReading() const { return m_list->isReading(); }

QList<core::Row> ListController::visibleRows() const { return m_list->visibleRows(); }

qsizetype ListController::visibleCount() const { return m_list->visibleCount(); }

const core::Row& ListController::visibleRow(qsizetype i) const { return m_list->visibleRow(i); }

QString ListController::connectionNotice() const {
    if (state() != core::ListState::Rows || m_list->link() == store::ListenStatus::State::Connected)
        return {};
    const QString reason = m_list->linkFailure() ? m_list->linkFailure()->text() : QString();
    const QString time = QLocale().toString(m_list->currentAsOf().time(), QLocale::ShortFormat);
    const QString lead = QStringLiteral(
                             "Not connected to the document store: %1. Showing the "
                             "records as of %2; ")
                             .arg(reason, time);
    // A link that failed for good waits for the user.
    return lead + (m_list->link() == store::ListenStatus::State::Failed
                       ? QStringLiteral("press Refresh to try again.")
                       : QStringLiteral("trying again…"));
}

QDateTime ListController::currentAsOf() const { return m_list->currentAsOf(); }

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
    return failureOf(writeEach(
        findByKey(keyText),
        [changes](const store::Document& document) { return document.reference().update(changes); },
        nothingMatched(keyText)));
}

QFuture<ListController::WriteOutcome> ListController::updateEachWhere(const QString& keyText,
                                                                      ChangesFor changesFor) {
    return failureOf(writeEach(
        findByKey(keyText),
        [guard = QPointer<ListController>(this),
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
        },
        nothingMatched(keyText)));
}

QFuture<ListController::WriteOutcome> ListController::removeWhere(const QString& keyText) {
    return failureOf(writeEach(
        findByKey(keyText),
        [](const store::Document& document) { return document.reference().remove(); },
        nothingMatched(keyText)));
}

QFuture<bool> ListController::update(const QString& keyText, const store::Fields& changes) {
    return report(updateWhere(keyText, changes), m_texts.updated, m_texts.updateFailed);
}

QFuture<bool> ListController::updateEach(const QString& keyText, ChangesFor changesFor) {
    return report(updateEachWhere(keyText, std::move(changesFor)), m_texts.updated,
                  m_texts.updateFailed);
}

QFuture<bool> ListController::remove(const QString& keyText) {
    auto removed = writeEach(
        findByKey(keyText),
        [](const store::Document& document) { return document.reference().remove(); },
        nothingMatched(keyText));
    return core::thenGuarded(std::move(removed), this, [this](const Written& written) {
        const bool succeeded = showOutcome(written.failure, m_texts.removed, m_texts.removeFailed);
        // Offered after the message, whose showing ends any earlier offer.
        if (succeeded) offerUndo(written.done);
        return succeeded;
    });
}

QFuture<bool> ListController::undoRemove() {
    if (m_removed.isEmpty()) return QtFuture::makeReadyFuture(false);
    const QList<store::DocumentData> documents = m_removed;
    endUndoOffer();
    QList<Write> creates;
    for (const auto& document : documents)
        creates.append(m_collection ? m_collection->doc(document.id).create(document.fields)
                                    : QtFuture::makeReadyFuture<StoreResult<void>>(
                                          std::unexpected(m_openError)));
    return core::thenGuarded(
        outcomesOf(std::move(creates)), this,
        [this, count = documents.size()](const QList<WriteOutcome>& outcomes) {
            const qsizetype failed = std::count_if(outcomes.begin(), outcomes.end(),
                                                   [](const WriteOutcome& o) { return bool(o); });
            const QString records = recordsText(m_config.recordName, count);
            if (failed == 0) {
                emit outcome(count == 1
                                 ? QStringLiteral("Deleted %1 restored successfully").arg(records)
                                 : QStringLiteral("%1 deleted %2 restored successfully")
                                       .arg(QString::number(count), records),
                             MessageKind::Info);
                return true;
            }
            const QString leadIn =
                count == 1 ? QStringLiteral("Failed to restore the deleted %1: ").arg(records)
                           : QStringLiteral("Failed to restore %1 of %2 deleted %3: ")
                                 .arg(QString::number(failed), QString::number(count), records);
            emit outcome(leadIn + firstFailure(outcomes)->text(), MessageKind::Failure);
            return false;
        });
}

bool ListController::isNothingMatched(const StoreError& error) {
    // The store's own NOT_FOUND never carries a text of this program.
    return error.code == store::StatusCode::NotFound && error.ownText;
}

StoreError ListController::nothingMatched(const QString& keyText) const {
    const qsizetype column = m_config.keys.indexOf(m_config.matchKey);
    const QString keyTitle = m_config.header.value(column, m_config.matchKey);
    return {store::StatusCode::NotFound,
            QStringLiteral("No %1 with %2 \"%3\" was found; nothing was changed")
                .arg(m_config.recordName, keyTitle, keyText),
            true};
}

void ListController::offerUndo(QList<store::DocumentData> removed) {
    if (removed.isEmpty()) return;
    m_removed = std::move(removed);
    m_undoTimer.start();
    emit undoRemoveChanged(true);
}

void ListController::endUndoOffer() {
    m_undoTimer.stop();
    if (m_removed.isEmpty()) return;
    m_removed.clear();
    emit undoRemoveChanged(false);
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
                                 return showOutcome(error, succeeded, failed);
                             });
}

bool ListController::showOutcome(const WriteOutcome& error, const QString& succeeded,
                                 const QString& failed) {
    if (error) {
        // "Nothing was found" is a sentence of its own.
        emit outcome(isNothingMatched(*error) ? error->text() : failed + error->text(),
                     MessageKind::Failure);
        return false;
    }
    emit outcome(succeeded, MessageKind::Info);
    return true;
}

}  // namespace korvane::lists
