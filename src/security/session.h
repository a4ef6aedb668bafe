#pragma once

#include <QString>

namespace korvane::security {

// Who is signed in, from the login until "Sign out". Administrators reach
// every screen; everyone else the screens that do not manage users or
// replace the program.
struct Session {
    QString name;   // shown in the side bar: the user's full name, else the e-mail
    QString email;  // as it matched
    bool isAdmin = false;
};

}  // namespace korvane::security
