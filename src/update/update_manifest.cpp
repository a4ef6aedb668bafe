#include "update/update_manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/number_text.h"
#include "net/guarded_get.h"

namespace korvane::update {

namespace {

QString unquote(QByteArray value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromLatin1(value);
}

// A JSON string token's characters; `raw` includes the quotes.
QString jsonStringValue(QStringView raw) {
    if (!raw.contains(QLatin1Char('\\'))) return raw.mid(1, raw.size() - 2).toString();
    const QJsonDocument doc =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(raw.toString()).toUtf8());
    return doc.array().at(0).toString();
}

// What the JSON reader does not keep of the numbers in the top-level object
// and the arrays directly under it. One pass over the text, which need not be
// valid JSON.
struct Literals {
    // The paths of numbers written as integers: "version", and "description/N"
    // for the notes shown.
    QSet<QString> integers;
    // The longest and the last `version` written as a number, as written.
    qsizetype longestVersion = 0;
    QStringView version;
};

Literals scanLiterals(QStringView text) {
    struct Frame {
        bool object;
        QString key;  // objects: the key of the value being read
        int index;    // arrays: the element being read
        bool expectKey;
    };
    Literals found;
    QList<Frame> stack;
    // Levels below the arrays under the top level are only counted.
    qsizetype deeper = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (deeper > 0 && c != QLatin1Char('"') && c != QLatin1Char('{') && c != QLatin1Char('[') &&
            c != QLatin1Char('}') && c != QLatin1Char(']')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && text[j] != QLatin1Char('"')) j += text[j] == QLatin1Char('\\') ? 2 : 1;
            j = std::min(j, n - 1);
            if (deeper == 0 && !stack.isEmpty() && stack.last().object && stack.last().expectKey) {
                // Only the top level's keys matter: decoding deeper ones would
                // cost for nothing.
                if (stack.size() == 1) stack.last().key = jsonStringValue(text.mid(i, j - i + 1));
                stack.last().expectKey = false;
            }
            i = j + 1;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            if (deeper > 0 || stack.size() == 2)
                ++deeper;
            else
                stack.append({c == QLatin1Char('{'), QString(), 0, c == QLatin1Char('{')});
            ++i;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (deeper > 0)
                --deeper;
            else if (!stack.isEmpty())
                stack.removeLast();
            ++i;
        } else if (c == QLatin1Char(',')) {
            if (!stack.isEmpty()) {
                if (stack.last().object)
                    stack.last().expectKey = true;
                else
                    ++stack.last().index;
            }
            ++i;
        } else if (c == QLatin1Char('-') || c.isDigit()) {
            qsizetype j = i;
            bool integer = true;
            while (j < n && (text[j].isDigit() || QStringView(u"+-.eE").contains(text[j]))) {
                if (QStringView(u".eE").contains(text[j])) integer = false;
                ++j;
            }
            if (!stack.isEmpty() && stack.first().object) {
                const QString& key = stack.first().key;
                if (stack.size() == 1 && key == QLatin1String("version")) {
                    found.version = text.mid(i, j - i);
                    found.longestVersion = std::max(found.longestVersion, j - i);
                    if (integer) found.integers.insert(key);
                } else if (integer && stack.size() == 2 && !stack.last().object &&
                           stack.last().index < kMaxNotes) {
                    found.integers.insert(key + QLatin1Char('/') +
                                          QString::number(stack.last().index));
                }
            }
            i = j;
        } else {
            ++i;
        }
    }
    return found;
}

// Why a number as written cannot be read as a value (the JSON reader refuses
// such numbers, and the whole manifest with them), or nothing when it can.
std::optional<QString> unreadableNumber(QStringView literal) {
    const QByteArray bytes = literal.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(),
                                              value, std::chars_format::general);
    if (error != std::errc::result_out_of_range && std::isfinite(value)) return std::nullopt;
    // Out of range below: a negative exponent ("1e-400").
    const qsizetype exponent = std::max(bytes.indexOf('e'), bytes.indexOf('E'));
    if (exponent >= 0 && bytes.indexOf('-', exponent) == exponent + 1)
        return QStringLiteral("is too close to 0 to be read");
    return QStringLiteral("is not a finite number");
}

QString versionRefusal(const QString& why) {
    return QStringLiteral("the manifest's version %1; it must be a number such as 0.3").arg(why);
}

// A note as the dialog shows it: cut after kMaxNoteLength characters, never
// inside a character that takes two.
QString shownNote(QString note) {
    if (note.size() <= kMaxNoteLength) return note;
    qsizetype cut = kMaxNoteLength;
    if (note[cut - 1].isHighSurrogate()) --cut;
    note.truncate(cut);
    return note + QChar(0x2026);
}

// A value as the dialog writes it: strings as their characters, integers as
// their digits, reals in their shortest form with ".0" after a whole one.
QString valueText(const QJsonValue& value, bool writtenAsInteger) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double d = value.toDouble();
            if (writtenAsInteger && d >= -9.2e18 && d <= 9.2e18)
                return QString::number(value.toInteger());
            return core::realText(d);
        }
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

bool isDeviceName(const QString& name) {
    // Windows opens these as devices whatever extension follows.
    QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"),    QStringLiteral("PRN"),
                         QStringLiteral("AUX"),    QStringLiteral("NUL"),
                         QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (int i = 0; i <= 9; ++i) {
            list << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        for (const QChar d : {QChar(0xB9), QChar(0xB2), QChar(0xB3)})
            list << QStringLiteral("COM") + d << QStringLiteral("LPT") + d;
        return list;
    }();
    return devices.contains(base);
}

bool isHiddenCharacter(char16_t u) {
    // Direction overrides and isolates make a name read as another one
    // ("setup\u202Eexe.txt" shows as "setuptxt.exe").
    return u < 0x20 || u == 0x7F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// The name as a message can show it: hidden characters written as \uXXXX,
// so that the message itself does not read as another name.
QString visibleName(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        if (isHiddenCharacter(c.unicode()))
            shown += QStringLiteral("\\u") +
                     QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        else
            shown += c;
    }
    return shown;
}

}  // namespace

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    QString charset;
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) charset = unquote(param.mid(8));
    }
    auto encoding = QStringConverter::encodingForName(charset.toLatin1().constData());
    // "System" would mean this machine's locale, not anything the server said.
    if (charset.isEmpty() || !encoding || *encoding == QStringConverter::System)
        encoding = QStringConverter::Latin1;
    QStringDecoder decoder(*encoding);
    return decoder.decode(body);
}

std::expected<Manifest, QString> parseManifest(const QString& text) {
    // Before the JSON reader, which refuses a number it cannot hold as
    // "illegal number", and so that a huge one is never converted.
    Literals literals = scanLiterals(text);
    if (literals.longestVersion > kMaxVersionLength)
        return std::unexpected(
            versionRefusal(QStringLiteral("is longer than %1 characters").arg(kMaxVersionLength)));
    if (!literals.version.isEmpty())
        if (const auto why = unreadableNumber(literals.version))
            return std::unexpected(versionRefusal(*why));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("the manifest is not JSON (%1 at offset %2)")
                                   .arg(error.errorString())
                                   .arg(error.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("the manifest is not a JSON object"));
    return Manifest{doc.object(), std::move(literals.integers)};
}

std::expected<UpdateOffer, QString> readOffer(const Manifest& manifest) {
    const QJsonValue description = manifest.object.value(QLatin1String("description"));
    if (!description.isArray())
        return std::unexpected(QStringLiteral("the manifest's description is not a list"));
    UpdateOffer offer;
    const QJsonValue version = manifest.object.value(QLatin1String("version"));
    if (version.isUndefined()) return std::unexpected(versionRefusal(QStringLiteral("is missing")));
    if (!version.isDouble())
        return std::unexpected(versionRefusal(QStringLiteral("is not a number")));
    if (!std::isfinite(version.toDouble()))
        return std::unexpected(versionRefusal(QStringLiteral("is not a finite number")));
    offer.versionText =
        valueText(version, manifest.integerLiterals.contains(QStringLiteral("version")));
    if (offer.versionText.size() > kMaxVersionLength)
        return std::unexpected(
            versionRefusal(QStringLiteral("is longer than %1 characters").arg(kMaxVersionLength)));
    offer.newer = version.toDouble() > kRunningVersion;
    const QJsonArray notes = description.toArray();
    const qsizetype shown = std::min(notes.size(), kMaxNotes);
    offer.notes.reserve(shown + 1);
    for (qsizetype i = 0; i < shown; ++i)
        offer.notes.append(shownNote(valueText(
            notes[i], manifest.integerLiterals.contains(QStringLiteral("description/%1").arg(i)))));
    if (notes.size() > shown)
        offer.notes.append(QStringLiteral("\u2026and %1 more").arg(notes.size() - shown));
    // A name that would be refused at the download is refused now, on every
    // platform, so that no "Update" is offered for it.
    const QJsonValue fileName = manifest.object.value(QLatin1String("windows_file_name"));
    if (fileName.isString()) {
        if (const auto name = installerFileName(fileName.toString()); !name)
            return std::unexpected(QStringLiteral("the manifest's windows_file_name is refused: ") +
                                   name.error());
        offer.windowsFileName = fileName.toString();
    }
    return offer;
}

ManifestReading readManifestAnswer(const QByteArray& body, const QByteArray& contentType) {
    const auto manifest = parseManifest(decodeBody(body, contentType));
    if (!manifest) return {std::unexpected(manifest.error()), QString()};
    return {readOffer(*manifest),
            QString::fromUtf8(QJsonDocument(manifest->object).toJson(QJsonDocument::Compact))};
}

std::expected<QString, QString> installerFileName(const QString& given) {
    const qsizetype cut =
        std::max(given.lastIndexOf(QLatin1Char('/')), given.lastIndexOf(QLatin1Char('\\')));
    const QString name = given.mid(cut + 1);
    if (name.isEmpty())
        return std::unexpected(QStringLiteral("the manifest names no installer file"));
    const auto unsafe = [&name] {
        return std::unexpected(
            QStringLiteral("unsafe installer file name \"%1\"").arg(visibleName(name)));
    };
    if (name == QLatin1String(".") || name == QLatin1String("..")) return unsafe();
    if (name.contains(QLatin1Char(':'))) return unsafe();
    for (const QChar c : name)
        if (isHiddenCharacter(c.unicode())) return unsafe();
    // Only a program is downloaded to be started.
    if (!name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return unsafe();
    // Windows drops trailing dots and spaces, so the file would get another name.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return unsafe();
    if (isDeviceName(name)) return unsafe();
    return name;
}

bool isAllowedUpdateUrl(const QUrl& url) { return net::isHttpsOrLoopback(url); }

std::optional<double> progressPercent(qint64 received, qint64 total) {
    if (total <= 0) return std::nullopt;
    return double(received) / double(total) * 100;
}

QString progressLogLine(qint64 received, qint64 total) {
    QString line = QStringLiteral("Rec: %1 , Total: %2").arg(received).arg(total);
    if (const auto p = progressPercent(received, total))
        line += QStringLiteral(", %1%").arg(core::realText(*p));
    return line;
}

QString megabytesText(qint64 bytes) {
    return core::oneDecimalText(double(bytes) / (1024.0 * 1024.0)) + QStringLiteral(" MB");
}

QString sizeText(qint64 bytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    if (bytes < (qint64(1) << 20)) return QStringLiteral("%1 bytes").arg(bytes);
    const bool gib = bytes >= (qint64(1) << 30);
    QString number = core::oneDecimalText(double(bytes) / (gib ? kMiB * 1024.0 : kMiB));
    if (number.endsWith(QLatin1String(".0"))) number.chop(2);
    return number + (gib ? QStringLiteral(" GiB") : QStringLiteral(" MiB"));
}

}  // namespace korvane::update
