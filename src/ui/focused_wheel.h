#pragma once

class QWidget;

namespace korvane::ui {

// A drop-down or number field under a passing wheel would silently change its
// value: from here on `input` takes the wheel only while it has the focus
// (which the wheel no longer gives it). Otherwise the wheel goes on to what
// contains it, so a form scrolls past its inputs.
void takeWheelOnlyWhenFocused(QWidget* input);

}  // namespace korvane::ui
