#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace korvane::testing {

// A document store emulator (Node.js) on 127.0.0.1, for tests against a real
// gRPC peer. The package is looked up in $KORVANE_EMULATOR_DIR, else in
// build/emulator of the source tree.
class FirestoreEmulator {
public:
    FirestoreEmulator() = default;
    ~FirestoreEmulator();
    FirestoreEmulator(const FirestoreEmulator&) = delete;
    FirestoreEmulator& operator=(const FirestoreEmulator&) = delete;

    // Starts the server on `port` (0: a free one). Returns an empty text on
    // success, else what went wrong.
    QString start(quint16 port = 0);
    // Starts it again on the port it had, e.g. after kill().
    QString restart() { return start(m_port); }
    // SIGKILL: the server dies without closing its connections politely.
    void kill();
    // SIGSTOP / SIGCONT: the server keeps its sockets but answers nothing.
    void freeze();
    void thaw();

    bool isRunning() const;
    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // One emulator per test executable: a GoogleTest environment starts it in
    // SetUp() and calls stopShared() in TearDown(), before Qt goes away.
    static FirestoreEmulator& shared();
    static void stopShared();

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

}  // namespace korvane::testing
