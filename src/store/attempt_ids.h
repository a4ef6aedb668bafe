#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "store/value.h"

namespace korvane::store {

// The document ids of a form's add attempts, one per content. Pressing the
// button again with what an attempt still under way or failed sent reuses
// that attempt's id, so a retry after a lost answer cannot store the record
// twice; anything else typed is another record and gets an id of its own, so
// two records never land on one id. Once an attempt has landed its content
// is forgotten: the same content sent afterwards is a new record.
class AttemptIds {
public:
    // The id to add `content` under.
    QString idFor(const Fields& content);
    // The attempt under `id` is stored.
    void landed(const QString& id);

private:
    QList<std::pair<Fields, QString>> m_open;  // content, id: under way or failed
};

}  // namespace korvane::store
