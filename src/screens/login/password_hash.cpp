/*
 * Turns login passwords into salted Argon2id strings through libsodium and checks typed passwords
 * against them. Both operations initialise the library first and work on the password's UTF-8
 * bytes, so hashing and checking have to keep the same encoding.
 */
#include "screens/login/password_hash.h"

#include <sodium.h>

namespace korvane::login {

namespace {
// sodium_init() is safe to repeat, but only the first call does the work.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

bool isArgon2idHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

std::optional<QString> hashPassword(const QString& password) {
    if (!sodiumReady()) return std::nullopt;
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool passwordMatches(const QString& password, const QString& stored) {
    if (!sodiumReady() || !isArgon2idHash(stored)) return false;
    const QByteArray hash = stored.toLatin1();
    // libsodium's string format, with its closing NUL, has to fit in crypto_pwhash_STRBYTES (128)
    // bytes, so a stored text of 128 characters or more counts as a mismatch.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

}  // namespace korvane::login
