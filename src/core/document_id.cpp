#include "core/document_id.h"

#include <QRandomGenerator>

namespace korvane::core {

QString newDocumentId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    auto* rng = QRandomGenerator::system();
    while (id.size() < 20) {
        // 62 * 4 = 248: reject the top bytes so every character is equally likely.
        const quint32 b = rng->generate() & 0xFF;
        if (b < 248) id.append(QLatin1Char(alphabet[b % 62]));
    }
    return id;
}

}  // namespace korvane::core
