#include "store/firestore/listen_target.h"

#include <algorithm>

#include "store/firestore/firestore_codec.h"

namespace korvane::store::firestore {

namespace {

QString idOf(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto id = slash == std::string::npos ? std::string_view(name)
                                               : std::string_view(name).substr(slash + 1);
    return QString::fromUtf8(id.data(), qsizetype(id.size()));
}

// Whether the store wrote the document again, or it reads differently.
bool differs(const DocumentData& a, const DocumentData& b) {
    return a.updateTime != b.updateTime || !(a.fields == b.fields);
}

DocumentChange removal(const QString& id) {
    return {DocumentChange::Kind::Removed, DocumentData{id, {}, 0}};
}

}  // namespace

ListenTarget::ListenTarget(QString field, qint32 targetId)
    : m_field(std::move(field)), m_targetId(targetId) {}

bool ListenTarget::concerns(const google::protobuf::RepeatedField<int32_t>& ids) const {
    return std::find(ids.begin(), ids.end(), m_targetId) != ids.end();
}

ListenStep ListenTarget::take(const v1::ListenResponse& response) {
    ListenStep step;
    if (m_failed) return step;
    switch (response.response_type_case()) {
        case v1::ListenResponse::kTargetChange:
            changeTarget(response.target_change(), step);
            break;
        case v1::ListenResponse::kDocumentChange: {
            const auto& change = response.document_change();
            if (concerns(change.target_ids())) {
                auto document = decodeDocument(change.document());
                if (!document) {
                    m_failed = true;
                    step.failure = std::move(document.error());
                    break;
                }
                // A server may also send documents that lack the field: they
                // are not in the set.
                if (document->fields.contains(m_field))
                    put(std::move(*document));
                else
                    drop(change.document().name());
            } else if (concerns(change.removed_target_ids())) {
                drop(change.document().name());
            }
            break;
        }
        case v1::ListenResponse::kDocumentDelete: {
            const auto& deleted = response.document_delete();
            if (deleted.removed_target_ids().empty() || concerns(deleted.removed_target_ids()))
                drop(deleted.document());
            break;
        }
        case v1::ListenResponse::kDocumentRemove: {
            const auto& removed = response.document_remove();
            if (removed.removed_target_ids().empty() || concerns(removed.removed_target_ids()))
                drop(removed.document());
            break;
        }
        case v1::ListenResponse::kFilter: {
            const auto& filter = response.filter();
            if (filter.target_id() != m_targetId) break;
            if (qsizetype(filter.count()) != heldCount()) {
                // The set held is wrong: the whole set again, from no token.
                m_resumeToken.clear();
                restart();
                step.restart = true;
            }
            break;
        }
        default:
            break;
    }
    return step;
}

void ListenTarget::changeTarget(const v1::TargetChange& change, ListenStep& step) {
    const bool all = change.target_ids().empty();
    if (!all && !concerns(change.target_ids())) return;
    if (!change.resume_token().empty()) m_pendingToken = change.resume_token();
    switch (change.target_change_type()) {
        case v1::TargetChange::REMOVE:
            if (change.has_cause() && change.cause().code() != 0) {
                m_failed = true;
                const int code = change.cause().code();
                step.failure = StoreError{code > 0 && code <= int(StatusCode::Unauthenticated)
                                              ? StatusCode(code)
                                              : StatusCode::Unknown,
                                          QString::fromStdString(change.cause().message())};
                return;
            }
            // Dropped by the server without a reason: follow it anew.
            m_resumeToken.clear();
            restart();
            step.restart = true;
            return;
        case v1::TargetChange::CURRENT:
            m_current = true;
            break;
        case v1::TargetChange::RESET:
            reset();
            break;
        default:  // NO_CHANGE, ADD
            break;
    }
    if (all && change.has_read_time()) snapshotReached(step);
}

void ListenTarget::reset() {
    m_pending.clear();
    m_replaces = true;
    m_current = false;
}

void ListenTarget::restart() {
    reset();
    m_pendingToken.clear();
    // With a token the server sends what changed since it; without, the set anew.
    m_replaces = m_resumeToken.empty();
}

void ListenTarget::put(DocumentData document) {
    const QString id = document.id;
    m_pending.emplace(id, std::move(document));
}

void ListenTarget::drop(const std::string& name) {
    const QString id = idOf(name);
    if (m_replaces)
        m_pending.remove(id);
    else
        m_pending.emplace(id, std::nullopt);
}

qsizetype ListenTarget::heldCount() const {
    if (m_replaces) return m_pending.size();
    qsizetype count = m_delivered.size();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const bool known = m_delivered.contains(it.key());
        if (it->has_value() && !known) ++count;
        if (!it->has_value() && known) --count;
    }
    return count;
}

void ListenTarget::snapshotReached(ListenStep& step) {
    // Until the server says the target is complete, the set is not whole.
    if (!m_current) return;
    QList<DocumentChange> changes;
    if (m_replaces) {
        QHash<QString, DocumentData> set;
        set.reserve(m_pending.size());
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            DocumentData& document = **it;
            const auto old = m_delivered.constFind(it.key());
            if (old == m_delivered.cend())
                changes.append({DocumentChange::Kind::Added, document});
            else if (differs(*old, document))
                changes.append({DocumentChange::Kind::Changed, document});
            set.emplace(it.key(), std::move(document));
        }
        for (auto it = m_delivered.cbegin(); it != m_delivered.cend(); ++it)
            if (!set.contains(it.key())) changes.append(removal(it.key()));
        m_delivered = std::move(set);
    } else {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            const auto old = m_delivered.find(it.key());
            if (!it->has_value()) {
                if (old == m_delivered.end()) continue;
                m_delivered.erase(old);
                changes.append(removal(it.key()));
            } else if (old == m_delivered.end()) {
                changes.append({DocumentChange::Kind::Added, **it});
                m_delivered.emplace(it.key(), std::move(**it));
            } else if (differs(*old, **it)) {
                changes.append({DocumentChange::Kind::Changed, **it});
                *old = std::move(**it);
            }
        }
    }
    m_pending.clear();
    m_replaces = false;
    if (!m_pendingToken.empty()) m_resumeToken = std::move(m_pendingToken);
    m_pendingToken.clear();
    step.consistent = true;
    if (!m_handedOn) {
        m_handedOn = true;
        QList<DocumentData> all;
        all.reserve(m_delivered.size());
        for (const auto& document : std::as_const(m_delivered)) all.append(document);
        orderByField(all, m_field);
        step.snapshot = std::move(all);
    } else {
        step.changes = std::move(changes);
    }
}

std::chrono::milliseconds listenBackoff(int attempt, double jitter) {
    constexpr qint64 kFirstMs = 1000;
    constexpr qint64 kMostMs = 30000;
    const int doublings = std::clamp(attempt - 1, 0, 5);
    const qint64 base = std::min(kMostMs, kFirstMs << doublings);
    const double spread = 0.8 + 0.4 * std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(std::min(kMostMs, qint64(double(base) * spread)));
}

bool isRetryableListenCode(StatusCode code) {
    switch (code) {
        case StatusCode::Aborted:
        case StatusCode::Cancelled:
        case StatusCode::Unknown:
        case StatusCode::DeadlineExceeded:
        case StatusCode::ResourceExhausted:
        case StatusCode::Internal:
        case StatusCode::Unavailable:
        case StatusCode::Unauthenticated:
            return true;
        default:
            return false;
    }
}

}  // namespace korvane::store::firestore
