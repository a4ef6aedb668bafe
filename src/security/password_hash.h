#pragma once

#include <QFuture>
#include <QString>
#include <expected>
#include <optional>

namespace korvane::security {

// Passwords are kept only as Argon2id PHC strings
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), each with a fresh salt.
//
// Hashing and verifying cost a good part of a second on purpose: the UI
// thread uses the ...OffThread forms; the blocking ones are for the
// command-line tool and for workers.

// The costs a stored string asks for: memory in KiB, passes, lanes.
struct Argon2Costs {
    quint64 memoryKiB = 0;
    quint64 timeCost = 0;
    quint64 lanes = 0;
};

// The costs of an Argon2id string, or why it is not one. Costs beyond
// 1 GiB of memory, 10 passes or 16 lanes are refused: a verify against such
// a string would hold the machine for seconds or forever.
std::expected<Argon2Costs, QString> readArgon2idHash(const QString& stored);

// The costs hashPassword() writes (Create User, the password dialog,
// korvane-config). A stored user's hash that asks for more than these was
// not written by this program and is not tried.
Argon2Costs writtenCosts();
bool exceedsWrittenCosts(const Argon2Costs& costs);

// A fresh salted hash of `password`; nullopt when the library refuses
// (out of memory).
std::optional<QString> hashPassword(const QString& password);

// True only when `stored` is a usable Argon2id string and `password` matches it.
bool passwordMatches(const QString& password, const QString& stored);

// The same on a worker thread; continue with core::thenGuarded.
QFuture<std::optional<QString>> hashPasswordOffThread(const QString& password);
QFuture<bool> passwordMatchesOffThread(const QString& password, const QString& stored);

}  // namespace korvane::security
