#pragma once

#include <QString>
#include <optional>

#include "platform/file_facts.h"

class QFile;

namespace korvane::platform {

// File services of Platform::current() in the words their callers use.

// Why the open file `secret` must not be used to hold a secret, as the end of
// a sentence naming the file ("may be read by other users; ..."), or nothing
// when only its owner may read it.
std::optional<QString> secretFileRefusal(const QFile& secret);

// `name` in `folder`, or "name (1).ext", "name (2).ext", ... when that file or
// its partner ending in `partnerSuffix` is already there, with names compared
// as the system compares them.
QString freeFilePath(const QString& folder, const QString& name, const QString& partnerSuffix);

// What tells the file at `path` from another put in its place; nothing when
// the path cannot be looked at.
std::optional<FileIdentity> fileIdentity(const QString& path);

}  // namespace korvane::platform
