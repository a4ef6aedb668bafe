#include "core/csv.h"

#include <QSaveFile>

namespace korvane::core {

namespace {

bool startsLikeFormula(const QString& cell) {
    if (cell.isEmpty()) return false;
    switch (cell.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            return true;
        default:
            return false;
    }
}

void appendCell(QString& out, const QString& text) {
    const QString cell = startsLikeFormula(text) ? u'\'' + text : text;
    const bool quoted =
        cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r');
    if (!quoted) {
        out += cell;
        return;
    }
    out += u'"';
    for (const QChar c : cell) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
}

}  // namespace

QByteArray csvDocument(const QList<Row>& rows) {
    QString text;
    text += QChar(0xFEFF);
    for (const auto& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) text += u',';
            appendCell(text, row.at(i));
        }
        text += u"\r\n";
    }
    return text.toUtf8();
}

std::expected<void, QString> saveFileWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(reason);
    }
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

}  // namespace korvane::core
