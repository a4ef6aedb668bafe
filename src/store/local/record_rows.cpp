#include "store/local/record_rows.h"

#include "store/local/field_codec.h"

namespace korvane::store::local {

RecordRows::RecordRows(QStringList keys, QString orderKey, SharedTexts* texts)
    : m_keys(std::move(keys)), m_orderKey(std::move(orderKey)), m_texts(texts) {}

StoreResult<void> RecordRows::decode(const char* data, qsizetype size, core::Row& row,
                                     Value& orderValue) {
    m_scratch.clear();  // keeps its room
    const auto count = decodeFieldsInto(data, size, m_texts, m_scratch);
    if (!count) return std::unexpected(count.error());
    {
        // A view of the scratch array, gone before the array is used again.
        const Fields fields = Fields::fromStretch(m_scratch, 0, *count);
        row = displayRow(fields, m_keys, &m_display);
        orderValue = fields.value(m_orderKey);
    }
    return {};
}

}  // namespace korvane::store::local
