#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/document_id.h"
#include "core/list_state.h"
#include "core/message_kind.h"
#include "core/search_filter.h"
#include "store/collection_reference.h"
#include "store/outbox.h"

namespace korvane::lists {

class ListedRows;
// What the writes to the documents a look-up found came to (list_controller.cpp).
struct Written;

// What a list screen reads and shows.
struct ListConfig {
    QString collection;  // opened when the controller is made
    QString orderKey;    // the list is read ascending by this key
    QStringList keys;    // the fields shown, in column order
    core::Row header;    // their column titles
    QString matchKey;    // the business key updates and deletes find documents by
    // One record as messages name it mid-sentence ("inventory item"); "record" unless set.
    QString recordName = QStringLiteral("record");
    // The rows show descending by the order key (newest first; ties by
    // document id descending), also as changes place them; the header row
    // stays on top.
    bool descending = false;
    // When set, finishes each data row as it is built (on a worker for the
    // whole set, as a change is applied for one row), before it is searched:
    // a text for a key its document lacks.
    std::function<void(core::Row& row)> adjustRow = {};
};

// The messages of a list screen's writes. Success texts are shown as they
// are; failure texts are lead-ins followed by the store error's text.
struct OutcomeTexts {
    QString added;
    QString addFailed;
    QString updated;
    QString updateFailed;
    QString removed;
    QString removeFailed;
};

// The flows every list screen shares, without widgets: following the whole
// collection live (ListedRows), the search text, the three states of the
// list and its link to the store, adding a document and updating or deleting
// every document whose match key equals a text. Screens derive from it or
// hold one, and add their own form-to-document rules.
class ListController : public QObject {
    Q_OBJECT
public:
    using Documents = store::Documents;
    template <typename T>
    using StoreResult = store::StoreResult<T>;
    using WriteOutcome = std::optional<store::StoreError>;

    // Opens the configured collection of the process-wide store; without a
    // store every call fails with the store's own error.
    ListController(ListConfig config, OutcomeTexts texts, QObject* parent = nullptr);
    ~ListController() override;

    const ListConfig& config() const { return m_config; }

    // The whole collection ordered by the order key, ascending, read once.
    QFuture<StoreResult<Documents>> read() const;
    // Every document whose match key equals `keyText` exactly; the documents
    // that updates and deletes write. A screen whose key alone does not name
    // one record narrows it further.
    virtual QFuture<StoreResult<Documents>> findByKey(const QString& keyText) const;

    // Starts following the collection afresh (a new live query, so a whole
    // new set); what is on display stays until its set arrives. The first
    // call starts the list.
    void refresh();
    // Keeps the new search text and filters the rows held at once; reads
    // nothing.
    void setSearchText(const QString& text);
    const QString& searchText() const;

    core::ListState state() const;
    // True while no set has arrived (Loading or Failed).
    bool isLoading() const { return state() != core::ListState::Rows; }
    // While the state is Failed: why the list cannot reach the store, in the
    // user's terms; empty otherwise.
    QString readFailure() const;
    // What the list says under its loading text while Failed: the reason,
    // then whether it tries again by itself or waits for Refresh.
    QString failureText() const;
    // The running live query's set has not arrived yet.
    bool isReading() const;
    // The header row and the data rows that pass the search filter, in
    // order; empty unless the state is Rows.
    QList<core::Row> visibleRows() const;
    qsizetype visibleCount() const;
    // Shown row `i`, or one cell of it, made as asked for.
    core::Row visibleRow(qsizetype i) const;
    QString visibleCell(qsizetype i, qsizetype column) const;
    // Which document shown row `i` is (empty for the header), and where the
    // row of that document is shown now, if it is.
    QByteArray visibleId(qsizetype i) const;
    std::optional<qsizetype> visiblePositionOf(const QByteArray& id) const;

    // While rows are shown but the link to the store is down: "Not connected
    // to the document store: <reason>. Showing the records as of <time>;
    // trying again…" (time in the locale's short format); empty otherwise.
    QString connectionNotice() const;
    // When the rows shown were last known current, while the link is down.
    QDateTime currentAsOf() const;

    // Writes refuse, before anything is written, fields with a text longer
    // than core::kTextLimit.
    //
    // Adds one document under the form's id and reports the outcome;
    // completes with true when it was stored or waits in the outbox (the
    // dialog that asked closes). Each opening of an add dialog takes one id
    // and sends every Save under it, whatever was edited between: an earlier
    // Save that landed though its answer was lost is found there and
    // brought up to the form (CollectionReference::add).
    QFuture<bool> add(const store::Fields& fields, const QString& formId = core::newDocumentId());

    // Writes `changes` into every document whose match key equals `keyText`,
    // all at once, and completes after all of them with the first failure
    // (the look-up's, or the first write's in the order found), or nothing.
    // When no document matches, nothing is written and the failure is one
    // that says so (isNothingMatched). The writes are issued even when the
    // controller is gone meanwhile.
    QFuture<WriteOutcome> updateWhere(const QString& keyText, const store::Fields& changes);
    // Deletes every document whose match key equals `keyText`; as updateWhere.
    QFuture<WriteOutcome> removeWhere(const QString& keyText);

    // Makes the changes for one document afresh (a password hash with a
    // salt of its own, say), possibly on a worker.
    using ChangesFor = std::function<QFuture<StoreResult<store::Fields>>()>;
    // As updateWhere, but each document found gets its own changes, made by
    // `changesFor` at once for all of them. Changes that are ready after the
    // controller is gone are not written; a failure to make them counts as
    // that document's write failure.
    QFuture<WriteOutcome> updateEachWhere(const QString& keyText, ChangesFor changesFor);

    // updateWhere / removeWhere, then their message; complete with true when
    // every write succeeded or waits in the outbox. When only some failed,
    // the message says how many of how many ("2 of 3 inventory items
    // deleted; 1 failed: …", "Updated 2 of 3 …"). No document matching (or
    // every one deleted meanwhile) is a failure, shown as "No <record> with
    // <key title> "<key>" was found; nothing was changed". A remove offers
    // back the documents it deleted (canUndoRemove).
    QFuture<bool> update(const QString& keyText, const store::Fields& changes);

    // The update times of the documents an update dialog opened on, by id;
    // filled when the look-up watchVersions() starts lands.
    using Versions = std::shared_ptr<QHash<QString, qint64>>;
    Versions watchVersions(const QString& keyText) const;
    // update(), unless one of the documents changed since `seen` was taken
    // (an update time the store gives differs): then nothing is written,
    // the message says "Changed by someone else since you opened it:
    // Quantity is now 10. Save again to replace it.", and `seen` takes the
    // new times, so that a second Save writes.
    QFuture<bool> update(const QString& keyText, const store::Fields& changes, Versions seen);
    QFuture<bool> updateEach(const QString& keyText, ChangesFor changesFor);
    QFuture<bool> remove(const QString& keyText);

    // The documents the last remove() deleted (or handed to the outbox to),
    // kept for the undo window after it; the next remove() ends the offer
    // earlier. Other messages leave it.
    bool canUndoRemove() const { return !m_removed.isEmpty(); }
    // What the offer's button says: "Undo: restore part \"belt\"", or
    // "Undo: restore 2 parts \"belt\"" (the key the delete was asked for).
    QString undoLabel() const;
    const QList<store::DocumentData>& removedDocuments() const { return m_removed; }
    // Creates the removed documents again under their ids, with their fields
    // as they were read, each only where no document with that id exists
    // (an existing one is left as it is and counts as failed), and reports
    // the outcome; completes with true when all of them were stored or wait
    // in the outbox, which sends a restore again until it lands. Without an
    // offer: false, and nothing is written.
    QFuture<bool> undoRemove();
    // How long a remove stays undoable: 30 s; tests shorten it.
    void setUndoWindow(std::chrono::milliseconds window) { m_undoTimer.setInterval(window); }

    // True for the failure updateWhere / removeWhere give when no document
    // matched.
    static bool isNothingMatched(const store::StoreError& error);

    // Writes the rows on display to `path` as CSV on a worker, the column
    // titles first even when the search text hides them, then reports
    // "Exported N rows to <path>" or the failure; completes with whether the
    // file was written. What is shown is taken at the call. While it
    // writes, exportProgress() says how far it got.
    QFuture<bool> exportTo(const QString& path);

signals:
    // The rows shown were replaced as a whole (a set, a search, a state) ...
    void rowsChanged();
    // ... or one of them came, went or changed, at this place among the
    // rows shown as they are now.
    void rowAboutToBeInserted(int at);
    void rowInserted(int at);
    void rowAboutToBeRemoved(int at);
    void rowRemoved(int at);
    void rowUpdated(int at);
    // connectionNotice() changed.
    void connectionChanged();
    void outcome(const QString& text, korvane::core::MessageKind kind);
    // A remove became undoable, or its offer ended (undone, expired, or
    // replaced by a later message).
    void undoRemoveChanged(bool available);
    // An export running has `written` of its `total` rows in the file (the
    // titles not counted); a few times a second, growing, the last at total.
    void exportProgress(qsizetype written, qsizetype total);

protected:
    // add() in two steps, for a form whose state outlives its screen: the
    // send (to the outbox), and its message; reportAdd() is true when the
    // record was stored or waits.
    QFuture<store::SendOutcome> sendAdd(const store::Fields& fields, const QString& formId) const;
    bool reportAdd(const store::SendOutcome& result);
    // update() and updateEach() saying `succeeded`, or `failedLeadIn` before
    // the failure, for a screen with updates of more than one kind.
    QFuture<bool> updateSaying(const QString& keyText, const store::Fields& changes,
                               const QString& succeeded, const QString& failedLeadIn);
    QFuture<bool> updateEachSaying(const QString& keyText, ChangesFor changesFor,
                                   const QString& succeeded, const QString& failedLeadIn);

private:
    enum class WriteKind { Update, Remove };
    QFuture<Written> updateAll(const QString& keyText, const store::Fields& changes, Versions seen,
                               const OutcomeTexts& texts);
    QFuture<Written> updateEachAll(const QString& keyText, ChangesFor changesFor,
                                   const OutcomeTexts& texts);
    QFuture<Written> removeAll(const QString& keyText);
    bool showOutcome(const Written& written, WriteKind kind, const OutcomeTexts& texts);
    store::StoreError nothingMatched(const QString& keyText) const;
    void offerUndo(QList<store::DocumentData> removed);
    void endUndoOffer();

    ListConfig m_config;
    OutcomeTexts m_texts;
    std::optional<store::CollectionReference> m_collection;
    store::StoreError m_openError;  // why m_collection is missing
    ListedRows* m_list;
    QList<store::DocumentData> m_removed;  // what an undo would restore
    QString m_removedKey;                  // the key text of the delete that removed it
    QTimer m_undoTimer;
};

}  // namespace korvane::lists
