/*
 * Words the refusal of an over-long text; 10000 units still fit, 10001 do not.
 */
#include "core/text_limit.h"

namespace korvane::core {

QString textLimitMessage(const QString& text) {
    if (text.size() <= kTextLimit) return {};
    return QStringLiteral("Too long: %1 characters, at most %2 fit")
        .arg(text.size())
        .arg(kTextLimit);
}

}  // namespace korvane::core
