#pragma once

class QWidget;

namespace korvane::mainscreen {

// The screen of side-bar entry `index`, built afresh; the caller owns it
// through `parent`.
QWidget* createScreen(int index, QWidget* parent);

}  // namespace korvane::mainscreen
