#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/list_state.h"
#include "core/search_filter.h"
#include "core/searchable_rows.h"
#include "store/live_query.h"

namespace korvane::lists {

// The rows of a list screen: a header row and one row per document of a live
// query's set, ascending by the order key (the store's value order, ties by
// document id) or descending, narrowed by the search text.
//
// The rows live in one block (core::SearchableRows): every cell, the search
// text and the document id as UTF-8, a cell made a QString only when asked
// for. The query's first set is put in order and indexed by id on a worker
// (a store that can gives it as rows already; otherwise the worker makes
// them from the documents); its later changes are applied one document at a
// time, in place, and told as rows inserted, removed or changed among those
// shown, each before and after it happens. The block is compacted on a
// worker once half of it is out of use. The search filters what is held and
// reads nothing. Following afresh drops the running query for a new one,
// whose set replaces the rows when it lands.
class ListedRows : public QObject {
    Q_OBJECT
public:
    // Starts one live query with these callbacks.
    using Listener = std::function<store::Listening(store::ListenCallbacks)>;

    // `keys` name the document fields shown, in column order; `header` holds
    // their column titles and is filtered like a data row. `orderKey` is the
    // field the query orders by.
    ListedRows(core::Row header, QStringList keys, QString orderKey, QObject* parent = nullptr);
    ~ListedRows() override;

    // Drops the running query, if any, and starts a new one with `listen`;
    // the rows on display stay until its first set lands.
    void follow(Listener listen);

    // Data rows descending by the order key (ties by document id descending:
    // the ascending order reversed; the header stays first), and a step that
    // finishes each data row as it is built, before its search texts are
    // made (on the worker for a whole set, as it is applied for a change).
    // Neither by default; set before the first follow().
    using AdjustRow = std::function<void(core::Row& row)>;
    void setRowShape(bool descending, AdjustRow adjust) {
        m_descending = descending;
        m_adjust = std::move(adjust);
    }

    // Filters the rows held at once.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_searchText; }

    // Rows once a set has landed; before that Loading, or Failed while the
    // query cannot reach the store.
    core::ListState state() const;
    // Why the query cannot reach the store, while the state is Failed.
    const std::optional<store::StoreError>& failure() const { return m_failure; }
    // The running query's first set has not landed yet.
    bool isReading() const { return m_awaitingSet; }

    // How the running query's link stands, and why it is down.
    store::ListenStatus::State link() const { return m_link; }
    const std::optional<store::StoreError>& linkFailure() const { return m_linkFailure; }
    // When the rows held were last known to be the store's: the time the link
    // went down, while it is.
    const QDateTime& currentAsOf() const { return m_currentAsOf; }

    // The header row and the data rows that pass the search filter; empty
    // unless the state is Rows. Each row is made as asked for: visibleRows()
    // of a million is for tests.
    QList<core::Row> visibleRows() const;
    qsizetype visibleCount() const { return hasRows() ? m_kept.size() : 0; }
    core::Row visibleRow(qsizetype i) const { return m_rows->row(m_kept.at(i)); }
    QString visibleCell(qsizetype i, qsizetype column) const {
        return m_rows->cell(m_kept.at(i), column);
    }
    // The document id (UTF-8) of shown row `i`, empty for the header; and
    // where the row of such an id is shown now, if it is.
    QByteArray visibleId(qsizetype i) const { return m_rows->id(m_kept.at(i)).toByteArray(); }
    std::optional<qsizetype> visiblePositionOf(const QByteArray& id) const;
    // The rows shown now, to be read on another thread (an export).
    core::RowBlock::Snapshot visibleSnapshot() const;

signals:
    // What is shown was replaced as a whole (a new set, a search, a state).
    void rowsChanged();
    // One shown row comes, goes or changed its texts, at this place among
    // the rows shown (visibleRows()): told before the rows change, and again
    // once they are as they are after the change.
    void rowAboutToBeInserted(int at);
    void rowInserted(int at);
    void rowAboutToBeRemoved(int at);
    void rowRemoved(int at);
    void rowUpdated(int at);
    // The link's state or failure changed.
    void linkChanged();

private:
    using Set = core::SearchableRows;
    bool hasRows() const { return bool(m_rows); }
    // The set of rows a store or the documents gave, in the list's order.
    static std::shared_ptr<Set> setOf(const core::Row& header, store::ListedSet listed,
                                      bool descending);
    // The texts of a document's row, finished by m_adjust.
    core::EntryTexts textsOf(const store::DocumentData& document) const;
    void land(quint64 generation, std::shared_ptr<Set> set);
    void onStatus(quint64 generation, const store::ListenStatus& status);
    void apply(const QList<store::DocumentChange>& changes);
    void applyOne(const store::DocumentChange& change);
    void insertAt(qsizetype position, const core::EntryTexts& texts, qint64 updateTime);
    void removeAt(qsizetype position);
    void replaceAt(qsizetype position, const core::EntryTexts& texts, qint64 updateTime);

    core::Row m_header;
    QStringList m_keys;
    QString m_orderKey;
    QString m_searchText;
    QString m_needle;  // the search text lower-cased
    store::Listening m_listening;
    quint64 m_generation = 0;  // the running query's number
    bool m_awaitingSet = false;
    // Changes of the running query that came while its set was being built.
    QList<QList<store::DocumentChange>> m_early;
    // The rows held: the header first, then the data rows in order.
    std::shared_ptr<Set> m_rows;
    QList<qsizetype> m_kept;  // positions in m_rows that pass the search text
    std::optional<store::StoreError> m_failure;
    store::ListenStatus::State m_link = store::ListenStatus::State::Connected;
    std::optional<store::StoreError> m_linkFailure;
    QDateTime m_currentAsOf;
    bool m_descending = false;
    AdjustRow m_adjust;
};

}  // namespace korvane::lists
