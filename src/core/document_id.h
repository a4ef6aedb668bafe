#pragma once

#include <QString>

namespace korvane::core {

// A new document id: 20 characters of A-Z a-z 0-9 from a cryptographic source.
QString newDocumentId();

}  // namespace korvane::core
