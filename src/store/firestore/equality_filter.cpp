#include "store/firestore/equality_filter.h"

#include <cmath>

namespace korvane::store::firestore {

void whereEquals(v1::StructuredQuery* query, const QString& field, const Value& value) {
    auto* where = query->mutable_where();
    const bool isNaN = value.kind() == Value::Kind::Double && std::isnan(value.toDouble());
    if (value.isNull() || isNaN) {
        auto* unary = where->mutable_unary_filter();
        unary->mutable_field()->set_field_path(fieldPath(field));
        unary->set_op(isNaN ? v1::StructuredQuery::UnaryFilter::IS_NAN
                            : v1::StructuredQuery::UnaryFilter::IS_NULL);
    } else {
        auto* filter = where->mutable_field_filter();
        filter->mutable_field()->set_field_path(fieldPath(field));
        filter->set_op(v1::StructuredQuery::FieldFilter::EQUAL);
        encodeValue(value, filter->mutable_value());
    }
}

}  // namespace korvane::store::firestore
