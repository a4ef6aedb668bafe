#pragma once

namespace korvane::core {

// What a list shows: nothing delivered yet, the rows it holds, or why it
// could not get them.
enum class ListState { Loading, Rows, Failed };

}  // namespace korvane::core
