#pragma once

#include <QString>
#include <optional>

namespace korvane::login {

// The login password is kept only as an Argon2id PHC string
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash").
bool isArgon2idHash(const QString& stored);

// A fresh salted hash of `password`; nullopt when the library refuses
// (out of memory).
std::optional<QString> hashPassword(const QString& password);

// True only when `stored` is an Argon2id string and `password` matches it.
bool passwordMatches(const QString& password, const QString& stored);

}  // namespace korvane::login
