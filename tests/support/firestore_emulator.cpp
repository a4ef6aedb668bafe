/*
 * Runs the emulator as a Node.js child process and learns its port from the first line it prints.
 * start() blocks until that line arrives, so host() is usable once it returns an empty text.
 * kill() drops the process but keeps m_port, which is what lets restart() ask for the same port
 * again.
 */
#include "support/firestore_emulator.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvane::testing {

namespace {

// This file's folder: the launcher script sits beside it.
QString supportDir() { return QStringLiteral(KORVANE_TEST_SUPPORT_DIR); }

QString emulatorDir() {
    const QString fromEnv = qEnvironmentVariable("KORVANE_EMULATOR_DIR");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir::cleanPath(supportDir() + QStringLiteral("/../../build/emulator"));
}

// Held by pointer so that stopShared() can destroy the emulator at a chosen moment, before static
// destruction.
std::unique_ptr<FirestoreEmulator>& sharedInstance() {
    static std::unique_ptr<FirestoreEmulator> instance;
    return instance;
}

}  // namespace

FirestoreEmulator::~FirestoreEmulator() { kill(); }

QString FirestoreEmulator::start(quint16 port) {
    kill();
    QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) node = QStandardPaths::findExecutable(QStringLiteral("nodejs"));
    if (node.isEmpty()) return QStringLiteral("node is not installed");
    const QString dir = emulatorDir();
    if (!QFileInfo::exists(dir +
                           QStringLiteral("/node_modules/@firestore-emulator/server/package.json")))
        return QStringLiteral("the emulator package is missing in ") + dir +
               QStringLiteral(" (run scripts/test)");

    m_process = std::make_unique<QProcess>();
    // Only standard error is passed through; standard output stays readable here for the port
    // line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(
        node, {supportDir() + QStringLiteral("/emulator_launcher.js"), dir, QString::number(port)});
    if (!m_process->waitForStarted(10000))
        return QStringLiteral("node did not start: ") + m_process->errorString();

    // The launcher prints the bound port once it listens.
    const QDeadlineTimer deadline(30000);
    // Waits for a whole line, so a port number that has arrived in part is not parsed.
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            kill();
            return QStringLiteral("the emulator did not report its port");
        }
        // Waits at most a second at a time, so the process state and the deadline are checked
        // again regularly.
        m_process->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    bool ok = false;
    const int bound = QString::fromUtf8(m_process->readLine()).trimmed().toInt(&ok);
    if (!ok || bound <= 0 || bound > 65535) {
        kill();
        return QStringLiteral("the emulator reported no port");
    }
    m_port = quint16(bound);
    return {};
}

void FirestoreEmulator::kill() {
    if (!m_process) return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Waiting for the exit keeps a restart from competing with the old process for the port.
        // SIGKILL also ends a frozen process, so no thaw() is needed first.
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

void FirestoreEmulator::freeze() {
    // The leading :: is needed because the member kill() hides the system call.
    if (isRunning()) ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void FirestoreEmulator::thaw() {
    if (isRunning()) ::kill(pid_t(m_process->processId()), SIGCONT);
}

// A frozen server still counts as running, which is why thaw() can reach it.
bool FirestoreEmulator::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

FirestoreEmulator& FirestoreEmulator::shared() {
    auto& instance = sharedInstance();
    if (!instance) instance = std::make_unique<FirestoreEmulator>();
    return *instance;
}

void FirestoreEmulator::stopShared() { sharedInstance().reset(); }

}  // namespace korvane::testing
