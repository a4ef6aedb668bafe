#pragma once

namespace korvane::core {

// How an outcome is shown in the message bar: default colours, or on red.
enum class MessageKind { Info, Failure };

}  // namespace korvane::core
