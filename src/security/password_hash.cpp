#include "security/password_hash.h"

#include <sodium.h>

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace korvane::security {

namespace {

constexpr quint64 kMaxMemoryKiB = 1024 * 1024;  // 1 GiB
constexpr quint64 kMaxTimeCost = 10;
constexpr quint64 kMaxLanes = 16;

// sodium_init() is safe to repeat, but only the first call does the work.
bool sodiumReady() {
    // C++ runs this initialiser once even when several workers arrive together. A failure is
    // remembered too, and later calls keep returning false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// "name=digits"; digits only (no sign, no blanks), at most 19 so it fits.
std::optional<quint64> costValue(QStringView part, QStringView name) {
    // The length test comes first, so the index is in range when the '=' is looked up. It also
    // refuses "m=" with no digits after it.
    if (!part.startsWith(name) || part.size() <= name.size() + 1 || part[name.size()] != u'=')
        return std::nullopt;
    const QStringView digits = part.mid(name.size() + 1);
    if (digits.size() > 19) return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    return value;
}

}  // namespace

std::expected<Argon2Costs, QString> readArgon2idHash(const QString& stored) {
    const auto notArgon2id = [] {
        return std::unexpected(
            QStringLiteral("not an Argon2id hash; write it with korvane-config login"));
    };
    // $argon2id$[v=19$]m=..,t=..,p=..$salt$hash
    QStringList parts = stored.split(u'$');
    // The leading '$' makes the first part empty. A string with a version splits into six parts
    // and one without into five; dropping "v=19" brings both to the same five, with the costs at
    // index 2.
    if (parts.size() < 5 || !parts[0].isEmpty() || parts[1] != QLatin1String("argon2id"))
        return notArgon2id();
    if (parts[2].startsWith(QLatin1String("v="))) parts.removeAt(2);
    if (parts.size() != 5 || parts[3].isEmpty() || parts[4].isEmpty()) return notArgon2id();
    const QStringList costs = parts[2].split(u',');
    if (costs.size() != 3) return notArgon2id();
    const auto m = costValue(costs[0], u"m");
    const auto t = costValue(costs[1], u"t");
    const auto p = costValue(costs[2], u"p");
    if (!m || !t || !p || *m == 0 || *t == 0 || *p == 0) return notArgon2id();
    // The limits themselves are allowed: m=1048576 passes and m=1048577 is refused.
    if (*m > kMaxMemoryKiB || *t > kMaxTimeCost || *p > kMaxLanes)
        return std::unexpected(
            QStringLiteral("the Argon2 costs are beyond sane bounds (at most m=%1 (1 GiB), "
                           "t=%2, p=%3); write it with korvane-config login")
                .arg(kMaxMemoryKiB)
                .arg(kMaxTimeCost)
                .arg(kMaxLanes));
    return Argon2Costs{*m, *t, *p};
}

Argon2Costs writtenCosts() {
    // libsodium's Argon2id always uses one lane.
    return {crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024, crypto_pwhash_OPSLIMIT_INTERACTIVE, 1};
}

bool exceedsWrittenCosts(const Argon2Costs& costs) {
    const Argon2Costs written = writtenCosts();
    return costs.memoryKiB > written.memoryKiB || costs.timeCost > written.timeCost ||
           costs.lanes > written.lanes;
}

std::optional<QString> hashPassword(const QString& password) {
    if (!sodiumReady()) return std::nullopt;
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              writtenCosts().timeCost, writtenCosts().memoryKiB * 1024,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool passwordMatches(const QString& password, const QString& stored) {
    if (!sodiumReady() || !readArgon2idHash(stored)) return false;
    const QByteArray hash = stored.toLatin1();
    // The library's string size includes the terminating zero, so the text has to be shorter than
    // that.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

QFuture<std::optional<QString>> hashPasswordOffThread(const QString& password) {
    // The lambda holds its own copy, since the caller's string may be gone when the worker runs.
    return QtConcurrent::run([password] { return hashPassword(password); });
}

QFuture<bool> passwordMatchesOffThread(const QString& password, const QString& stored) {
    return QtConcurrent::run([password, stored] { return passwordMatches(password, stored); });
}

}  // namespace korvane::security
