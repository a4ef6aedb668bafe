#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/search_filter.h"

namespace korvane::core {

// The text a row is searched in: its texts joined with nothing between them,
// lower-cased (what rowMatches looks at).
QString searchTextOf(const Row& row);
// Appends searchTextOf(row) to `out`. A row of ASCII texts only, the common
// case, is lower-cased as it is copied; any other row goes through the full
// lower-casing, whose result for some characters depends on their
// neighbours or is longer than they are.
void appendSearchText(QString& out, const Row& row);
// When every text of the row is ASCII, appends searchTextOf(row) to `out`
// one byte per character and says so; otherwise appends nothing.
bool appendAsciiSearchText(QByteArray& out, const Row& row);

// Rows together with the text the search looks at for each of them (see
// rowMatches), made once so that a keystroke is a plain scan. The whole set
// is built off the UI thread; single rows are then inserted, replaced and
// removed in place, each for the cost of its own texts.
class SearchableRows {
public:
    SearchableRows() = default;
    explicit SearchableRows(QList<Row> rows);

    const QList<Row>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

    void insert(qsizetype at, Row row);
    void replace(qsizetype at, Row row);
    void remove(qsizetype at);

    // Whether row `i` holds `needle`, which is already lower-cased.
    bool holds(qsizetype i, const QString& needle) const {
        return needle.isEmpty() || holds(i, Needle(needle));
    }

    // The positions of the rows that rowMatches keeps for `searchText`, in
    // order. When given, only the positions in `within` are looked at: the
    // kept rows of a search text that this one extends.
    QList<qsizetype> matching(const QString& searchText,
                              const QList<qsizetype>* within = nullptr) const;
    // Keeps, of the positions in `kept`, those whose rows match `searchText`,
    // in place: a keystroke that extends the search text allocates nothing.
    void narrow(QList<qsizetype>& kept, const QString& searchText) const;

private:
    // A lower-cased search text, also as bytes when it is ASCII: only such
    // a text can be found in a row of ASCII texts.
    struct Needle {
        explicit Needle(const QString& lowered);
        QString wide;
        QByteArray narrow;
        bool ascii = false;
    };
    bool holds(qsizetype i, const Needle& needle) const;

    struct Span {
        qsizetype start = 0;
        qint32 length = 0;
        bool ascii = false;  // in m_ascii, else in m_texts
    };
    Span append(const Row& row);
    // Drops the texts of rows no longer held once they outweigh the rest.
    void compactIfWasteful();

    QList<Row> m_rows;
    // The lower-cased joined texts of all rows one after the other, in one
    // block rather than a string of its own per row: 100,000 rows would
    // otherwise be as many small allocations, made and freed with every set.
    // Rows of ASCII texts only, nearly all of them, keep theirs in m_ascii at
    // one byte a character; the others in m_texts. A row's new texts go at
    // the end; what it held before stays until the blocks are compacted.
    QByteArray m_ascii;
    QString m_texts;
    QList<Span> m_spans;     // where row i's text lies
    qsizetype m_unused = 0;  // characters of the blocks no row refers to
};

}  // namespace korvane::core
