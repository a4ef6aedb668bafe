#include "core/csv.h"

#include <QSaveFile>

namespace korvane::core {

namespace {

// An optional sign and digits, with an optional decimal part: a number, which
// a spreadsheet reads as one and never as a formula.
bool isPlainNumber(const QString& cell) {
    qsizetype i = 0;
    if (i < cell.size() && (cell[i] == u'-' || cell[i] == u'+')) ++i;
    const auto digits = [&cell, &i] {
        const qsizetype start = i;
        while (i < cell.size() && cell[i] >= u'0' && cell[i] <= u'9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < cell.size() && cell[i] == u'.') {
        ++i;
        if (!digits()) return false;
    }
    return i == cell.size();
}

bool isFormulaSign(QChar c) {
    switch (c.unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        // The full-width forms, which some spreadsheets read as the signs.
        case u'\uFF1D':
        case u'\uFF0B':
        case u'\uFF0D':
        case u'\uFF20':
            return true;
        default:
            return false;
    }
}

// A spreadsheet may start a formula at a sign, a tab or a carriage return,
// also after leading blanks, which it skips.
bool startsLikeFormula(const QString& cell) {
    if (cell.isEmpty() || isPlainNumber(cell)) return false;
    if (cell.front() == u'\t' || cell.front() == u'\r') return true;
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u' ') ++i;
    return i < cell.size() && isFormulaSign(cell[i]);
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
