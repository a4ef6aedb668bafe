#pragma once

#include <QtGlobal>

namespace korvane::store::local {

// CRC-32 (the reflected polynomial 0xEDB88320, initial and final value
// 0xFFFFFFFF), as used by zip and PNG. It detects every change confined to
// 32 consecutive bits, so any one damaged byte of a record.
quint32 crc32(const char* data, qsizetype size);

}  // namespace korvane::store::local
