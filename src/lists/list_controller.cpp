#include "lists/list_controller.h"

#include <QDir>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/csv.h"
#include "core/guarded_then.h"
#include "core/text_limit.h"
#include "lists/listed_rows.h"
#include "store/outbox.h"
#include "store/store_instance.h"

namespace korvane::lists {

using core::MessageKind;
using store::StoreError;

// The documents a look-up found, by what their own write came to.
struct Written {
    ListController::WriteOutcome failure;  // the look-up's, or the first write's that failed
    QList<store::DocumentData> stored;
    QList<store::DocumentData> waiting;
    qsizetype failed = 0;
    qsizetype gone = 0;  // removes that found the document deleted meanwhile: not counted
    qsizetype total() const { return stored.size() + waiting.size() + failed; }
};

namespace {

using Sending = QFuture<store::SendOutcome>;
using WriteOutcome = ListController::WriteOutcome;
using SendState = store::SendOutcome::State;

// Completes after every send with each one's outcome, in the order given.
QFuture<QList<store::SendOutcome>> outcomesOf(QList<Sending> sends) {
    if (sends.isEmpty()) return QtFuture::makeReadyFuture(QList<store::SendOutcome>());
    return QtFuture::whenAll(sends.begin(), sends.end()).then([](const QList<Sending>& done) {
        QList<store::SendOutcome> outcomes;
        for (const auto& send : done)
            outcomes.append(
                send.resultCount() == 0
                    ? store::SendOutcome{SendState::Failed, StoreError{store::StatusCode::Cancelled,
                                                                       QStringLiteral("cancelled")}}
                    : send.result());
        return outcomes;
    });
}

// The store's own NOT_FOUND: the document was deleted after the look-up.
// A delete of it removes nothing, and an update of it writes nothing.
bool isGone(const StoreError& error) {
    return error.code == store::StatusCode::NotFound && !error.ownText;
}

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
                   const auto failedAll = [](StoreError error) {
                       Written w;
                       w.failure = std::move(error);
                       return QtFuture::makeReadyFuture(std::move(w));
                   };
                   if (!documents) return failedAll(documents.error());
                   if (documents->isEmpty()) return failedAll(nothingFound);
                   QList<Sending> sends;
                   QList<store::DocumentData> written;
                   for (const auto& document : *documents) {
                       sends.append(write(document));
                       written.append({document.id(), document.fields()});
                   }
                   return outcomesOf(std::move(sends))
                       .then([written, nothingFound](const QList<store::SendOutcome>& outcomes) {
                           Written result;
                           for (qsizetype i = 0; i < outcomes.size(); ++i) {
                               const auto& outcome = outcomes.at(i);
                               if (outcome.state == SendState::Stored)
                                   result.stored.append(written.at(i));
                               else if (outcome.state == SendState::Waiting)
                                   result.waiting.append(written.at(i));
                               else if (isGone(*outcome.error))
                                   ++result.gone;
                               else if (++result.failed, !result.failure)
                                   result.failure = outcome.error;
                           }
                           if (result.total() == 0) result.failure = nothingFound;
                           return result;
                       });
               })
        .unwrap();
}

// For callers that have no use for the list of written documents.
QFuture<WriteOutcome> failureOf(QFuture<Written> written) {
    return written.then([](const Written& w) { return w.failure; });
}

// The lead-in of a failure that comes after the write waited, when the
// screen that sent it may be gone, naming the record by its match key:
// "Failed to add inventory item (A1): ".
QString namingLeadIn(const QString& leadIn, const store::Fields& fields, const QString& matchKey) {
    const auto key = fields.value(matchKey);
    if (key.isNull() || !leadIn.endsWith(QStringLiteral(": "))) return leadIn;
    return leadIn.chopped(2) + QStringLiteral(" (") + key.displayText() + QStringLiteral("): ");
}

QFuture<store::SendOutcome> sendVia(store::OutboxWrite write) {
    return store::Outbox::instance().send(std::move(write));
}

// "inventory items": the names are plain nouns that take an s.
QString recordsText(const QString& recordName, qsizetype count) {
    return count == 1 ? recordName : recordName + u's';
}

// A text over the limit refuses the whole write: it is never stored cut short.
std::optional<StoreError> textOverLimit(const store::Fields& fields) {
    // Applies the same bound as textLimitMessage. add and updateWhere call this before they start
    // a look-up or a write, so a refusal leaves the store untouched.
    for (const auto& value : fields)
        if (value.isString() && value.toString().size() > core::kTextLimit)
            return StoreError{
                store::StatusCode::InvalidArgument,
                QStringLiteral("a text is longer than %1 characters").arg(core::kTextLimit), true};
    return std::nullopt;
}

}  // namespace

ListController::ListController(ListConfig config, OutcomeTexts texts, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_texts(std::move(texts)),
      m_list(new ListedRows(m_config.header, m_config.keys, m_config.orderKey, this)) {
    connect(m_list, &ListedRows::rowsChanged, this, &ListController::rowsChanged);
    m_list->setRowShape(m_config.descending, m_config.adjustRow);
    connect(m_list, &ListedRows::rowAboutToBeInserted, this, &ListController::rowAboutToBeInserted);
    connect(m_list, &ListedRows::rowInserted, this, &ListController::rowInserted);
    connect(m_list, &ListedRows::rowAboutToBeRemoved, this, &ListController::rowAboutToBeRemoved);
    connect(m_list, &ListedRows::rowRemoved, this, &ListController::rowRemoved);
    connect(m_list, &ListedRows::rowUpdated, this, &ListController::rowUpdated);
    connect(m_list, &ListedRows::linkChanged, this, &ListController::connectionChanged);
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(std::chrono::seconds(30));
    connect(&m_undoTimer, &QTimer::timeout, this, &ListController::endUndoOffer);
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
    // A ready future carries the error, so callers handle a store that did not open like any other
    // failed read.
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    return m_collection->orderBy(m_config.orderKey);
}

QFuture<store::StoreResult<store::Documents>> ListController::findByKey(
    const QString& keyText) const {
    if (!m_collection)
        return QtFuture::makeReadyFuture<StoreResult<Documents>>(std::unexpected(m_openError));
    // The key is compared as a text value, whatever the text looks like.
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
    // Both tests are needed: the failure is dereferenced below, and it is only of interest while
    // the list shows Failed.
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

core::Row ListController::visibleRow(qsizetype i) const { return m_list->visibleRow(i); }

QString ListController::visibleCell(qsizetype i, qsizetype column) const {
    return m_list->visibleCell(i, column);
}

QByteArray ListController::visibleId(qsizetype i) const { return m_list->visibleId(i); }

std::optional<qsizetype> ListController::visiblePositionOf(const QByteArray& id) const {
    return m_list->visiblePositionOf(id);
}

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

QFuture<bool> ListController::add(const store::Fields& fields, const QString& formId) {
    return core::thenGuarded(
        sendAdd(fields, formId), this,
        [this](const store::SendOutcome& result) { return reportAdd(result); });
}

QFuture<store::SendOutcome> ListController::sendAdd(const store::Fields& fields,
                                                    const QString& formId) const {
    if (const auto refused = textOverLimit(fields))
        return QtFuture::makeReadyFuture(store::SendOutcome{SendState::Failed, refused});
    return sendVia({store::OutboxWrite::Kind::Create, m_config.collection, formId, fields,
                    m_texts.added, namingLeadIn(m_texts.addFailed, fields, m_config.matchKey)});
}

bool ListController::reportAdd(const store::SendOutcome& result) {
    switch (result.state) {
        case SendState::Stored:
            emit outcome(m_texts.added, MessageKind::Info);
            return true;
        case SendState::Waiting:
            emit outcome(store::waitingText(), MessageKind::Info);
            return true;
        case SendState::Failed:
            break;
    }
    emit outcome(m_texts.addFailed + result.error->text(), MessageKind::Failure);
    return false;
}

namespace {
store::OutboxWrite updateOf(const ListConfig& config, const store::Document& document,
                            const store::Fields& changes, const OutcomeTexts& texts) {
    return {store::OutboxWrite::Kind::Update,
            config.collection,
            document.id(),
            changes,
            texts.updated,
            namingLeadIn(texts.updateFailed, document.fields(), config.matchKey)};
}
}  // namespace

QFuture<ListController::WriteOutcome> ListController::updateWhere(const QString& keyText,
                                                                  const store::Fields& changes) {
    if (const auto refused = textOverLimit(changes))
        return QtFuture::makeReadyFuture(WriteOutcome(refused));
    return failureOf(updateAll(keyText, changes, {}, m_texts));
}

ListController::Versions ListController::watchVersions(const QString& keyText) const {
    auto seen = std::make_shared<QHash<QString, qint64>>();
    core::thenGuarded(findByKey(keyText), qApp, [seen](const StoreResult<Documents>& found) {
        if (!found) return;
        for (const auto& document : *found) seen->insert(document.id(), document.updateTime());
    });
    return seen;
}

QFuture<bool> ListController::update(const QString& keyText, const store::Fields& changes,
                                     Versions seen) {
    if (const auto refused = textOverLimit(changes)) {
        emit outcome(m_texts.updateFailed + refused->text(), MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    return core::thenGuarded(updateAll(keyText, changes, std::move(seen), m_texts), this,
                             [this](const Written& written) {
                                 return showOutcome(written, WriteKind::Update, m_texts);
                             });
}

namespace {
// The failure of an update whose document changed since its dialog opened.
bool isChangedMeanwhile(const StoreError& error) {
    return error.code == store::StatusCode::FailedPrecondition && error.ownText;
}
}  // namespace

QFuture<Written> ListController::updateAll(const QString& keyText, const store::Fields& changes,
                                           Versions seen, const OutcomeTexts& texts) {
    auto found = findByKey(keyText);
    if (seen) {
        // The look-up's update times against those the dialog opened on:
        // a document changed since is not written over unseen.
        found = core::thenGuarded(
            std::move(found), qApp,
            [seen, changes, config = m_config](StoreResult<Documents> documents) {
                if (!documents) return documents;
                std::optional<QString> changed;
                for (const auto& document : *documents) {
                    const qint64 then = seen->value(document.id(), 0);
                    if (then == 0 || document.updateTime() == 0 || document.updateTime() == then)
                        continue;
                    if (!changed) {
                        const QString key =
                            changes.isEmpty() ? config.matchKey : changes.cbegin().key();
                        const qsizetype column = config.keys.indexOf(key);
                        const auto now = document.field(key);
                        changed = QStringLiteral(
                                      "Changed by someone else since you opened it: "
                                      "%1 is now %2. Save again to replace it.")
                                      .arg(config.header.value(column, key),
                                           now ? now->displayText() : QStringLiteral("empty"));
                    }
                }
                if (!changed) return documents;
                for (const auto& document : *documents)
                    seen->insert(document.id(), document.updateTime());
                return StoreResult<Documents>(std::unexpected(
                    StoreError{store::StatusCode::FailedPrecondition, *changed, true}));
            });
    }
    return writeEach(
        std::move(found),
        [config = m_config, changes, texts, seen](const store::Document& document) -> Sending {
            store::OutboxWrite write = updateOf(config, document, changes, texts);
            if (!seen) return sendVia(std::move(write));
            // The store checks the time too, as it writes: a change made
            // between the look-up and the write is not written over either.
            write.unchangedSince = document.updateTime();
            return core::thenGuarded(
                sendVia(std::move(write)), qApp,
                [seen, id = document.id()](store::SendOutcome outcome) {
                    if (outcome.state != SendState::Failed || !outcome.error ||
                        outcome.error->code != store::StatusCode::FailedPrecondition ||
                        outcome.error->ownText)
                        return outcome;
                    // What it holds now is not known here; the next Save writes.
                    seen->remove(id);
                    outcome.error =
                        StoreError{store::StatusCode::FailedPrecondition,
                                   QStringLiteral("Changed by someone else since you "
                                                  "opened it. Save again to replace it."),
                                   true};
                    return outcome;
                });
        },
        nothingMatched(keyText));
}

QFuture<Written> ListController::updateEachAll(const QString& keyText, ChangesFor changesFor,
                                               const OutcomeTexts& texts) {
    return writeEach(
        findByKey(keyText),
        [guard = QPointer<ListController>(this), config = m_config, texts,
         changesFor = std::move(changesFor)](const store::Document& document) {
            return core::thenGuarded(
                       changesFor(), qApp,
                       [guard, config, texts,
                        document](const StoreResult<store::Fields>& changes) -> Sending {
                           const auto failed = [](StoreError error) {
                               return QtFuture::makeReadyFuture(
                                   store::SendOutcome{SendState::Failed, std::move(error)});
                           };
                           if (!guard)
                               return failed({store::StatusCode::Cancelled,
                                              QStringLiteral("the screen was closed")});
                           if (!changes) return failed(changes.error());
                           return sendVia(updateOf(config, document, *changes, texts));
                       })
                .unwrap();
        },
        nothingMatched(keyText));
}

QFuture<ListController::WriteOutcome> ListController::updateEachWhere(const QString& keyText,
                                                                      ChangesFor changesFor) {
    return failureOf(updateEachAll(keyText, std::move(changesFor), m_texts));
}

QFuture<Written> ListController::removeAll(const QString& keyText) {
    return writeEach(
        findByKey(keyText),
        [config = m_config, texts = m_texts](const store::Document& document) {
            return sendVia({store::OutboxWrite::Kind::Remove,
                            config.collection,
                            document.id(),
                            {},
                            texts.removed,
                            namingLeadIn(texts.removeFailed, document.fields(), config.matchKey)});
        },
        nothingMatched(keyText));
}

QFuture<ListController::WriteOutcome> ListController::removeWhere(const QString& keyText) {
    return failureOf(removeAll(keyText));
}

QFuture<bool> ListController::update(const QString& keyText, const store::Fields& changes) {
    return updateSaying(keyText, changes, m_texts.updated, m_texts.updateFailed);
}

QFuture<bool> ListController::updateEach(const QString& keyText, ChangesFor changesFor) {
    return updateEachSaying(keyText, std::move(changesFor), m_texts.updated, m_texts.updateFailed);
}

QFuture<bool> ListController::updateSaying(const QString& keyText, const store::Fields& changes,
                                           const QString& succeeded, const QString& failedLeadIn) {
    OutcomeTexts texts = m_texts;
    texts.updated = succeeded;
    texts.updateFailed = failedLeadIn;
    if (const auto refused = textOverLimit(changes)) {
        emit outcome(failedLeadIn + refused->text(), MessageKind::Failure);
        return QtFuture::makeReadyFuture(false);
    }
    return core::thenGuarded(updateAll(keyText, changes, {}, texts), this,
                             [this, texts](const Written& written) {
                                 return showOutcome(written, WriteKind::Update, texts);
                             });
}

QFuture<bool> ListController::updateEachSaying(const QString& keyText, ChangesFor changesFor,
                                               const QString& succeeded,
                                               const QString& failedLeadIn) {
    OutcomeTexts texts = m_texts;
    texts.updated = succeeded;
    texts.updateFailed = failedLeadIn;
    return core::thenGuarded(updateEachAll(keyText, std::move(changesFor), texts), this,
                             [this, texts](const Written& written) {
                                 return showOutcome(written, WriteKind::Update, texts);
                             });
}

QFuture<bool> ListController::remove(const QString& keyText) {
    return core::thenGuarded(removeAll(keyText), this, [this, keyText](const Written& written) {
        // The next delete ends the earlier offer, whatever became of it. What
        // was deleted, or waits to be, is offered back, even when some of the
        // rest failed; what someone else deleted meanwhile is not.
        endUndoOffer();
        const bool succeeded = showOutcome(written, WriteKind::Remove, m_texts);
        m_removedKey = keyText;
        offerUndo(written.stored + written.waiting);
        return succeeded;
    });
}

QFuture<bool> ListController::undoRemove() {
    if (m_removed.isEmpty()) return QtFuture::makeReadyFuture(false);
    const QList<store::DocumentData> documents = m_removed;
    endUndoOffer();
    const qsizetype count = documents.size();
    const QString records = recordsText(m_config.recordName, count);
    const QString restored = count == 1
                                 ? QStringLiteral("Deleted %1 restored successfully").arg(records)
                                 : QStringLiteral("%1 deleted %2 restored successfully")
                                       .arg(QString::number(count), records);
    const QString failedOne = QStringLiteral("Failed to restore the deleted %1: ")
                                  .arg(recordsText(m_config.recordName, 1));
    // Each restore is a write of the outbox: one that cannot reach the store
    // now is sent again until it lands, so the record is not lost.
    QList<Sending> creates;
    for (const auto& document : documents)
        creates.append(sendVia({store::OutboxWrite::Kind::Restore, m_config.collection, document.id,
                                document.fields, restored,
                                namingLeadIn(failedOne, document.fields, m_config.matchKey)}));
    return core::thenGuarded(
        outcomesOf(std::move(creates)), this,
        [this, count, records, restored](const QList<store::SendOutcome>& outcomes) {
            qsizetype failed = 0, waiting = 0;
            std::optional<StoreError> firstFailure;
            for (const auto& o : outcomes) {
                if (o.state == SendState::Waiting) ++waiting;
                if (o.state == SendState::Failed && !failed++) firstFailure = o.error;
            }
            if (failed == 0) {
                emit outcome(waiting ? store::waitingText() : restored, MessageKind::Info);
                return true;
            }
            const QString leadIn =
                count == 1 ? QStringLiteral("Failed to restore the deleted %1: ").arg(records)
                           : QStringLiteral("Failed to restore %1 of %2 deleted %3: ")
                                 .arg(QString::number(failed), QString::number(count), records);
            emit outcome(leadIn + firstFailure->text(), MessageKind::Failure);
            return false;
        });
}

bool ListController::isNothingMatched(const StoreError& error) {
    // The store's own NOT_FOUND never carries a text of this program.
    return error.code == store::StatusCode::NotFound && error.ownText;
}

StoreError ListController::nothingMatched(const QString& keyText) const {
    // header and keys run in parallel. When matchKey is not among the keys, indexOf gives -1 and
    // value() falls back to the key's own name as the title.
    const qsizetype column = m_config.keys.indexOf(m_config.matchKey);
    const QString keyTitle = m_config.header.value(column, m_config.matchKey);
    return {store::StatusCode::NotFound,
            QStringLiteral("No %1 with %2 \"%3\" was found; nothing was changed")
                .arg(m_config.recordName, keyTitle, keyText),
            true};
}

QString ListController::undoLabel() const {
    const qsizetype count = m_removed.size();
    return count == 1
               ? QStringLiteral("Undo: restore %1 \"%2\"").arg(m_config.recordName, m_removedKey)
               : QStringLiteral("Undo: restore %1 %2 \"%3\"")
                     .arg(QString::number(count), recordsText(m_config.recordName, count),
                          m_removedKey);
}

void ListController::offerUndo(QList<store::DocumentData> removed) {
    if (removed.isEmpty()) return;
    // Takes the place of documents from an earlier offer, and start() begins the ten seconds anew.
    m_removed = std::move(removed);
    m_undoTimer.start();
    emit undoRemoveChanged(true);
}

void ListController::endUndoOffer() {
    m_undoTimer.stop();
    // Every outcome message leads here, mostly with no offer open; undoRemoveChanged(false) is
    // emitted only when one really ends.
    if (m_removed.isEmpty()) return;
    // Cleared before the signal, so a listener that calls undoRemove() at once finds nothing to
    // restore.
    m_removed.clear();
    emit undoRemoveChanged(false);
}

QFuture<bool> ListController::exportTo(const QString& path) {
    using Written = std::expected<qsizetype, QString>;
    // Encoding and writing 1,000,000 rows takes long enough to stall the
    // window, so the worker gets the rows as they are now and does both,
    // telling how far it got through the future's progress.
    const core::Row& header = m_config.header;
    core::RowBlock::Snapshot shown = m_list->visibleSnapshot();
    // The titles lead what is shown only when the search text kept them (a
    // data row with the very same texts would then be kept too, so it cannot
    // stand first on its own); the file has them first once.
    const qsizetype skip = visibleCount() > 0 && visibleId(0).isEmpty() ? 1 : 0;
    const qsizetype total = shown.size() - skip;
    auto written = QtConcurrent::run(
        [header, shown = std::move(shown), skip, total, path](QPromise<Written>& promise) {
            promise.setProgressRange(0, int(total));
            QList<QByteArray> titles;
            for (const QString& title : header) titles.append(title.toUtf8());
            // Called for slices of rows side by side.
            const auto appendRow = [&](QByteArray& out, qsizetype i) {
                QVarLengthArray<QByteArrayView, 16> cells;
                if (i == 0) {
                    for (const QByteArray& title : std::as_const(titles)) cells.append(title);
                } else {
                    shown.cells(i - 1 + skip, cells);
                }
                core::appendCsvRecord(out, cells.data(), cells.size());
            };
            // The first chunk holds the titles, which are no row of the list.
            const auto progress = [&promise](qsizetype rows) {
                promise.setProgressValue(int(rows - 1));
                return !promise.isCanceled();
            };
            const auto saved = core::saveCsvWhole(path, total + 1, appendRow, progress);
            if (!saved)
                promise.addResult(Written(std::unexpected(saved.error())));
            else
                promise.addResult(Written(total));
        });
    // The watcher brings the progress to this thread and goes with this
    // controller, so a screen left mid-export hears nothing more.
    auto* watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, total](int rows) {
        // The watcher also tells the start, where nothing is written yet.
        if (rows > 0) emit exportProgress(rows, total);
    });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(written);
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

bool ListController::showOutcome(const Written& written, WriteKind kind,
                                 const OutcomeTexts& texts) {
    const bool removing = kind == WriteKind::Remove;
    const QString& succeeded = removing ? texts.removed : texts.updated;
    const QString& failedLeadIn = removing ? texts.removeFailed : texts.updateFailed;
    const qsizetype total = written.total();
    const qsizetype done = written.stored.size() + written.waiting.size();
    if (written.failure && done == 0) {
        // "Nothing was found" and "changed by someone else" are sentences
        // of their own.
        const StoreError& error = *written.failure;
        emit outcome(isNothingMatched(error) || isChangedMeanwhile(error)
                         ? error.text()
                         : failedLeadIn + error.text(),
                     MessageKind::Failure);
        return false;
    }
    if (written.failure) {
        // Some landed and some did not: the message says which share.
        const QString records = recordsText(m_config.recordName, total);
        QString text = removing ? QStringLiteral("%1 of %2 %3 deleted; %4 failed: ")
                                      .arg(QString::number(done), QString::number(total), records,
                                           QString::number(written.failed))
                                : QStringLiteral("Updated %1 of %2 %3; %4 failed: ")
                                      .arg(QString::number(done), QString::number(total), records,
                                           QString::number(written.failed));
        text += written.failure->text();
        if (!written.waiting.isEmpty()) text += QStringLiteral(". ") + store::waitingText();
        emit outcome(text, MessageKind::Failure);
        return false;
    }
    emit outcome(written.waiting.isEmpty() ? succeeded : store::waitingText(), MessageKind::Info);
    return true;
}

}  // namespace korvane::lists
