/*
 * Stores login details or a single setting in an ini file named on the command line.
 * runConfigCommand takes the path and the command word and passes the remaining arguments to login
 * or set, which prepare their values and end in the shared writeSettings. A call refused before
 * that point leaves the file untouched. Each failure is explained on the error stream and turned
 * into the returned status.
 */
#include "app/config_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "app/settings_file.h"
#include "security/password_hash.h"

namespace korvane::app {

namespace {

// kWriteFailed also covers a password that could not be hashed and an existing file that does not
// read cleanly; kBadCall comes with the usage text.
constexpr int kDone = 0;
constexpr int kWriteFailed = 1;
constexpr int kBadCall = 2;

const char* const kUsage =
    "usage: korvane-config --file PATH login --organisation ORG --user USER   (password on "
    "standard input)\n"
    "       korvane-config --file PATH set SECTION/KEY VALUE\n";

int badCall(QTextStream& err, const QString& why) {
    err << "korvane-config: " << why << '\n' << kUsage;
    err.flush();
    return kBadCall;
}

// Writes the values into the file, keeping every other key it holds.
int writeSettings(const QString& path, const QList<std::pair<QString, QString>>& values,
                  QTextStream& err) {
    const QFileInfo info(path);
    if (info.exists()) {
        // Refuse to rewrite a file that does not read cleanly: its content would be lost.
        if (auto current = readSettingsFile(path); !current) {
            err << "korvane-config: " << current.error() << '\n';
            err.flush();
            return kWriteFailed;
        }
    } else if (!QDir().mkpath(info.absolutePath())) {
        err << "korvane-config: cannot create the folder " << info.absolutePath() << '\n';
        err.flush();
        return kWriteFailed;
    }
    // The file holds the login's password hash: readable by its owner only.
    // It is made private before anything is written into it, and the rewrite
    // keeps the permissions of the file it replaces.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    // WriteOnly empties a file it opens, so only a missing file is opened; it is created with the
    // private permissions. An existing one has its permissions changed without being opened, which
    // keeps its other keys.
    const bool isPrivate =
        info.exists() ? file.setPermissions(ownerOnly) : file.open(QIODevice::WriteOnly, ownerOnly);
    file.close();
    if (!isPrivate) {
        err << "korvane-config: cannot make " << path << " private\n";
        err.flush();
        return kWriteFailed;
    }
    QSettings ini(path, QSettings::IniFormat);
    for (const auto& [key, value] : values) ini.setValue(key, value);
    // Forces the write now, so that status() can report a failure; left to the destructor, it
    // would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError || !QFile::setPermissions(path, ownerOnly)) {
        err << "korvane-config: cannot write " << path << '\n';
        err.flush();
        return kWriteFailed;
    }
    return kDone;
}

// Options may come in either order, and a repeated one replaces the earlier value. Standard input
// is read only once both are accepted.
int login(const QString& path, const QStringList& args, QTextStream& in, QTextStream& out,
          QTextStream& err) {
    QString organisation, user;
    bool haveOrganisation = false, haveUser = false;
    // Options and values go in pairs: in "--user U --organisation", i = 2 finds no fourth argument
    // and is refused. A value is taken as it stands, even if it looks like an option.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return badCall(err, QStringLiteral("%1 needs a value").arg(args[i]));
        if (args[i] == QLatin1String("--organisation")) {
            organisation = normaliseSetting(QStringLiteral("login/organisation"), args[i + 1]);
            haveOrganisation = true;
        } else if (args[i] == QLatin1String("--user")) {
            user = normaliseSetting(QStringLiteral("login/user"), args[i + 1]);
            haveUser = true;
        } else {
            return badCall(err, QStringLiteral("unknown option %1").arg(args[i]));
        }
    }
    if (!haveOrganisation || organisation.isEmpty())
        return badCall(err, QStringLiteral("login needs --organisation"));
    if (!haveUser || user.isEmpty()) return badCall(err, QStringLiteral("login needs --user"));

    // The login trims what is typed, so the stored password is the trimmed one.
    const QString password = in.readAll().trimmed();
    // Input of nothing but white space counts as no password.
    if (password.isEmpty()) return badCall(err, QStringLiteral("no password on standard input"));
    const auto hash = security::hashPassword(password);
    if (!hash) {
        err << "korvane-config: the password could not be hashed\n";
        err.flush();
        return kWriteFailed;
    }
    // Only the hash is passed on, never the password itself.
    const int status = writeSettings(path,
                                     {{QStringLiteral("login/organisation"), organisation},
                                      {QStringLiteral("login/user"), user},
                                      {QStringLiteral("login/passwordHash"), *hash}},
                                     err);
    if (status == kDone) {
        out << "login settings written to " << path << '\n';
        out.flush();
    }
    return status;
}

int set(const QString& path, const QStringList& args, QTextStream& err) {
    if (args.size() != 2) return badCall(err, QStringLiteral("set needs SECTION/KEY and VALUE"));
    const QString& key = args[0];
    // Normalised before the check, so the text that is checked is exactly the text written.
    const QString value = normaliseSetting(key, args[1]);
    if (auto ok = checkSetting(key, value); !ok) return badCall(err, ok.error());
    return writeSettings(path, {{key, value}}, err);
}

}  // namespace

int runConfigCommand(const QStringList& arguments, QTextStream& in, QTextStream& out,
                     QTextStream& err) {
    // The size is tested first because arguments 0 to 2 are indexed below. "--file a.ini set KEY
    // VALUE" leaves KEY and VALUE in rest; with exactly three arguments rest is empty and the
    // command itself refuses the call.
    if (arguments.size() < 3 || arguments[0] != QLatin1String("--file"))
        return badCall(err, QStringLiteral("expected --file PATH and a command"));
    const QString path = arguments[1];
    if (path.isEmpty()) return badCall(err, QStringLiteral("--file needs a path"));
    const QString command = arguments[2];
    const QStringList rest = arguments.mid(3);
    if (command == QLatin1String("login")) return login(path, rest, in, out, err);
    if (command == QLatin1String("set")) return set(path, rest, err);
    return badCall(err, QStringLiteral("unknown command %1").arg(command));
}

}  // namespace korvane::app
