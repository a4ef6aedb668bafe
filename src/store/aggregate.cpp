#include "store/aggregate.h"

#include <limits>

#include "store/backend.h"

namespace korvane::store {

void NumberSum::add(const Value& value) {
    if (!value.isNumber()) return;
    if (!m_inReals && value.isInteger()) {
        const qint64 n = value.toInteger();
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        if (n > 0 ? m_whole <= top - n : m_whole >= bottom - n) {
            m_whole += n;
            return;
        }
    }
    if (!m_inReals) {
        m_inReals = true;
        m_real = double(m_whole);
    }
    m_real += value.toDouble();
}

QFuture<StoreResult<AggregateResult>> Backend::aggregate(const QString&, const AggregateQuery&) {
    return QtFuture::makeReadyFuture(StoreResult<AggregateResult>(
        ownStoreError(StatusCode::Unimplemented,
                      QStringLiteral("This document store cannot count (UNIMPLEMENTED)"))));
}

Value NumberSum::total() const { return m_inReals ? Value(m_real) : Value(m_whole); }

}  // namespace korvane::store
