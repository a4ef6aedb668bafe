#pragma once

#include <QStringList>
#include <QTextStream>

namespace korvane::app {

// The korvane-config command (arguments without the program name):
//   --file PATH login --organisation ORG --user USER   (password on `in`)
//   --file PATH set SECTION/KEY VALUE
// Returns the exit status: 0 done, 2 a bad call, 1 the file could not be written.
int runConfigCommand(const QStringList& arguments, QTextStream& in, QTextStream& out,
                     QTextStream& err);

}  // namespace korvane::app
