// A live query on the embedded store that asks for rows: its first set comes
// as the rows the documents of the plain first set would show.
#include <QDateTime>

#include "local_fixture.h"
#include "store/display_row.h"
#include "store/local/field_codec.h"
#include "store/local/local_listen.h"
#include "store/local/sqlite_store.h"

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;

// Every kind of value, a key the record lacks, texts beyond ASCII, and an
// order field of mixed kinds with ties, so that the order is the store's
// value order and then the id.
TEST_F(LocalStore, RowsOfAFirstSetAreTheRowsOfItsDocuments) {
    const QString rank = s("rank");
    auto opened = local::SqliteStore::open(m_path, 5000, 0, 64);
    ASSERT_TRUE(opened.has_value()) << opened.error().text().toStdString();
    auto& store = **opened;
    const QList<std::pair<QString, Fields>> records{
        {s("b"), {{rank, Value(2)}, {s("name"), Value(s("\u0130zmir pump"))}}},
        {s("a"), {{rank, Value(2.0)}, {s("qty"), Value(-0.0)}, {s("on"), Value(true)}}},
        {s("c"), {{rank, Value(s("text"))}, {s("name"), Value()}, {s("qty"), Value(1.5)}}},
        {s("d"),
         {{rank, Value(-7)},
          {s("when"), Value(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC))},
          {s("list"), Value(ValueList{Value(1), Value(s("x"))})},
          {s("map"), Value(ValueMap{{s("k"), Value(false)}})}}},
        {s("e"), {{s("name"), Value(s("not in the set"))}}},
    };
    for (const auto& [id, fields] : records)
        ASSERT_TRUE(store.create(s("c"), id, fields).has_value());

    std::vector<std::function<void()>> posted;
    local::LocalListeners listeners(
        [&posted](std::function<void()> call) { posted.push_back(call); });
    QList<DocumentData> documents;
    std::optional<ListedSet> listed;
    ListenCallbacks plain;
    plain.snapshot = [&](QList<DocumentData> d) { documents = std::move(d); };
    ListenCallbacks rows;
    rows.snapshot = [](QList<DocumentData>) { ADD_FAILURE() << "documents instead of rows"; };
    rows.rows = [&](ListedSet set) { listed = std::move(set); };
    const QStringList keys{s("name"), s("qty"), s("on"), s("when"),
                           s("list"), s("map"), rank,    s("absent")};
    listeners.add(std::make_shared<local::ListenShared>(plain), s("c"), rank, store);
    listeners.add(std::make_shared<local::ListenShared>(rows), s("c"), rank, store, keys);
    for (auto& call : std::exchange(posted, {})) call();

    ASSERT_EQ(documents.size(), 4);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->rows.size(), documents.size());
    ASSERT_EQ(listed->updateTimes.size(), documents.size());
    QStringList ids;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const DocumentData& d = documents.at(i);
        const auto row = listed->rows.at(i);
        ids.append(QString::fromUtf8(listed->block.id(row)));
        EXPECT_EQ(ids.last(), d.id);
        EXPECT_EQ(listed->updateTimes.at(i), d.updateTime);
        EXPECT_EQ(listed->block.key(row), local::orderKey(d.fields.value(rank))) << i;
        EXPECT_EQ(listed->block.row(row), displayRow(d.fields, keys, nullptr)) << i;
    }
    EXPECT_EQ(ids, (QStringList{s("d"), s("a"), s("b"), s("c")}));
}

}  // namespace korvane::testing
