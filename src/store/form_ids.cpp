#include "store/form_ids.h"

#include <QHash>

#include "core/document_id.h"

namespace korvane::store {

namespace {
// Forms live on the UI thread only.
QHash<QString, QString>& idsByForm() {
    static QHash<QString, QString> ids;
    return ids;
}
}  // namespace

QString FormIds::current(const QString& form) {
    auto& ids = idsByForm();
    auto it = ids.find(form);
    if (it == ids.end()) it = ids.insert(form, core::newDocumentId());
    return *it;
}

void FormIds::finish(const QString& form) { idsByForm().remove(form); }

void FormIds::resetForTesting() { idsByForm().clear(); }

}  // namespace korvane::store
