#include <sqlite3.h>

#include "store/local/field_codec.h"
#include "store/local/sqlite_store.h"

namespace korvane::store::local {

namespace {

// Every document of a collection: the unique (collection, id) index.
constexpr const char* countAllSql = "SELECT count(*) FROM documents WHERE collection = ?1";
constexpr const char* countEqualSql =
    "SELECT count(*) FROM field_index WHERE collection = ?1 AND field = ?2 AND key = ?3";
// The order keys of numbers lie between the number rank (0x30) and the next one.
constexpr const char* numbersAllSql =
    "SELECT key FROM field_index WHERE collection = ?1 AND field = ?4 "
    "AND key >= x'30' AND key < x'40'";
constexpr const char* numbersEqualSql =
    "SELECT g.key FROM field_index AS f CROSS JOIN field_index AS g ON g.doc = f.doc "
    "WHERE f.collection = ?1 AND f.field = ?2 AND f.key = ?3 "
    "AND g.field = ?4 AND g.key >= x'30' AND g.key < x'40'";

// One statement for one call, its parameters always bound, never spliced in.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_rc(sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr)) {}
    ~Statement() { sqlite3_finalize(m_s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int status() const { return m_rc; }
    void text(int i, const QString& value) {
        const QByteArray u = value.toUtf8();
        sqlite3_bind_text(m_s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void blob(int i, const QByteArray& value) {
        sqlite3_bind_blob(m_s, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    int step() { return m_rc = sqlite3_step(m_s); }
    sqlite3_stmt* get() const { return m_s; }

private:
    sqlite3_stmt* m_s = nullptr;
    int m_rc;
};

}  // namespace

StoreResult<AggregateResult> SqliteStore::aggregate(const QString& collection,
                                                    const AggregateQuery& query) {
    const bool filtered = query.where.has_value();
    const auto bind = [&](Statement& s) {
        s.text(1, collection);
        if (filtered) {
            s.text(2, query.where->field);
            s.blob(3, orderKey(query.where->value));
        }
    };
    AggregateResult result;
    {
        Statement count(m_db, filtered ? countEqualSql : countAllSql);
        if (count.status() != SQLITE_OK) return std::unexpected(error(count.status()));
        bind(count);
        if (count.step() != SQLITE_ROW) return std::unexpected(error(count.status()));
        result.count = sqlite3_column_int64(count.get(), 0);
    }
    for (const QString& field : query.sums) {
        Statement numbers(m_db, filtered ? numbersEqualSql : numbersAllSql);
        if (numbers.status() != SQLITE_OK) return std::unexpected(error(numbers.status()));
        bind(numbers);
        numbers.text(4, field);
        NumberSum sum;
        while (numbers.step() == SQLITE_ROW) {
            const auto* key = static_cast<const char*>(sqlite3_column_blob(numbers.get(), 0));
            const int size = sqlite3_column_bytes(numbers.get(), 0);
            if (const auto number = numberOfOrderKey(QByteArrayView(key, size))) sum.add(*number);
        }
        if (numbers.status() != SQLITE_DONE) return std::unexpected(error(numbers.status()));
        result.sums.append(sum.total());
    }
    return result;
}

}  // namespace korvane::store::local
