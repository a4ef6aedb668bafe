#pragma once

class QShortcut;

namespace korvane::ui {

// Keys that work alike everywhere in the program, once for the whole
// application (repeating the call changes nothing):
// - Enter presses the focused push or tool button, as Space does (Qt leaves
//   that to the buttons of dialogs); check boxes and radio buttons keep
//   Space only.
// - The shortcuts given to takeKeysFromInputs() fire whichever widget of
//   their window has the focus, a text input included.
void installKeyboardRules();

// Makes `shortcut` win over the focused widget's own use of its keys: a line
// edit takes Ctrl+E as "end of line" and Ctrl+F as "forward" in some key
// schemes, which would swallow a screen's Export and Find. Installs the rules.
void takeKeysFromInputs(QShortcut* shortcut);

}  // namespace korvane::ui
