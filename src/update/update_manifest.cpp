#include "update/update_manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QStringDecoder>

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

// The paths of numbers written as integers in the top-level object and in the
// arrays directly under it. `text` is already known to be valid JSON.
QSet<QString> integerLiteralPaths(QStringView text) {
    struct Frame {
        bool object;
        QString key;  // objects: the key of the value being read
        int index;    // arrays: the element being read
        bool expectKey;
    };
    QSet<QString> paths;
    QList<Frame> stack;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && text[j] != QLatin1Char('"')) j += text[j] == QLatin1Char('\\') ? 2 : 1;
            if (!stack.isEmpty() && stack.last().object && stack.last().expectKey) {
                stack.last().key = jsonStringValue(text.mid(i, j - i + 1));
                stack.last().expectKey = false;
            }
            i = j + 1;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            stack.append({c == QLatin1Char('{'), QString(), 0, c == QLatin1Char('{')});
            ++i;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (!stack.isEmpty()) stack.removeLast();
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
            if (integer && !stack.isEmpty() && stack.first().object) {
                if (stack.size() == 1)
                    paths.insert(stack.first().key);
                else if (stack.size() == 2 && !stack.last().object)
                    paths.insert(stack.first().key + QLatin1Char('/') +
                                 QString::number(stack.last().index));
            }
            i = j;
        } else {
            ++i;
        }
    }
    return paths;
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
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("the manifest is not JSON (%1 at offset %2)")
                                   .arg(error.errorString())
                                   .arg(error.offset));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("the manifest is not a JSON object"));
    return Manifest{doc.object(), integerLiteralPaths(text)};
}

std::expected<UpdateOffer, QString> readOffer(const Manifest& manifest) {
    const QJsonValue description = manifest.object.value(QLatin1String("description"));
    if (!description.isArray())
        return std::unexpected(QStringLiteral("the manifest's description is not a list"));
    UpdateOffer offer;
    const QJsonValue version = manifest.object.value(QLatin1String("version"));
    offer.versionText =
        valueText(version, manifest.integerLiterals.contains(QStringLiteral("version")));
    // Only a number is compared; a version written as text is shown, never offered.
    offer.newer = version.isDouble() && version.toDouble() > kRunningVersion;
    const QJsonArray notes = description.toArray();
    for (qsizetype i = 0; i < notes.size(); ++i)
        offer.notes.append(valueText(
            notes[i], manifest.integerLiterals.contains(QStringLiteral("description/%1").arg(i))));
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

}  // namespace korvane::update
