#include "store/form_ids.h"

#include "core/document_id.h"

namespace korvane::store {

FormIds& FormIds::instance() {
    // Lives as long as the process; reachable, so no leak.
    static FormIds* ids = new FormIds;
    return *ids;
}

QString FormIds::current(const QString& form) {
    auto& ids = instance().m_ids;
    auto it = ids.find(form);
    if (it == ids.end()) it = ids.insert(form, core::newDocumentId());
    return *it;
}

void FormIds::finish(const QString& form, const QString& id) {
    auto& ids = instance().m_ids;
    if (ids.value(form) == id) ids.remove(form);
}

void FormIds::finish(const QString& form) { instance().m_ids.remove(form); }

void FormIds::setSending(const QString& form, bool underWay) {
    auto& self = instance();
    if (self.m_sending.contains(form) == underWay) return;
    if (underWay)
        self.m_sending.insert(form);
    else
        self.m_sending.remove(form);
    emit self.sendingChanged(form, underWay);
}

bool FormIds::isSending(const QString& form) { return instance().m_sending.contains(form); }

void FormIds::resetForTesting() {
    instance().m_ids.clear();
    instance().m_sending.clear();
}

}  // namespace korvane::store
