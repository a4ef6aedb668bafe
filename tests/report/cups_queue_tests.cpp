// The print action against a real print queue: a private scheduler with one
// queue whose device keeps every job as a file. Needs root (the scheduler
// drops to its own user) and the scheduler's packages; skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/app_settings.h"
#include "report/print_dialog.h"
#include "report/print_queue.h"
#include "report/schedule_pdf.h"
#include "report/schedule_report.h"
#include "report/title_font_loader.h"
#include "support/qt_printers.h"

using namespace korvane;
using namespace korvane::report;

namespace {

const QString kScheduler = QStringLiteral("/usr/sbin/cupsd");
const QString kAdmin = QStringLiteral("/usr/sbin/lpadmin");
const QString kHelpers = QStringLiteral("/usr/lib/cups/daemon");
const QString kQueue = QStringLiteral("korvane-test");

// A device that writes each job's data to <folder>/<job id>-<title>.pdf.
const char* const kCaptureBackend = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
if [ -n "$6" ]; then cat "$6"; else cat; fi > "${DEVICE_URI#capture:}/$1-$3.pdf"
)";

// Stops at the first step that fails. The permissions are set here because the umask would
// otherwise decide them.
bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(permissions);
}

// Runs a private scheduler for one test. SetUp builds its folder tree and configuration, starts
// it, points CUPS clients at its socket and then adds the queue; TearDown undoes the process-wide
// settings and stops it.
class PrintQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so nothing below runs, but TearDown is still called.
        if (!systemPrintQueueAvailable()) GTEST_SKIP() << "built without a print queue";
        if (geteuid() != 0) GTEST_SKIP() << "the scheduler needs root";
        if (!QFile::exists(kScheduler) || !QFile::exists(kAdmin) || !QDir(kHelpers).exists())
            GTEST_SKIP() << "print scheduler not installed";
        ASSERT_TRUE(m_root.isValid());

        const QString root = m_root.path();
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // QTemporaryDir makes its folder accessible to the owner alone; the lp user must be able
        // to pass through it to reach the spool and the output.
        QFile::setPermissions(root, all);
        for (const char* dir :
             {"spool", "cache", "state", "log", "run", "ppd", "bin/backend", "out"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(dir)));
        // Jobs run as lp while root owns these folders, so others need write access. The bin
        // folders stay at 0755 because CUPS refuses helper programs that others could change.
        for (const char* dir : {"spool", "cache", "state", "log", "run", "ppd", "out"})
            QFile::setPermissions(root + QLatin1Char('/') + QString::fromLatin1(dir),
                                  all | QFile::WriteGroup | QFile::WriteOther);
        QFile::setPermissions(root + QStringLiteral("/bin"), all);
        QFile::setPermissions(root + QStringLiteral("/bin/backend"), all);
        // ServerBin below moves the lookup of backends and helpers to this bin folder, so the
        // installed helpers have to appear there too.
        ASSERT_TRUE(QFile::link(kHelpers, root + QStringLiteral("/bin/daemon")));
        // CUPS picks a backend by the scheme of the device address, so the file name must match
        // the "capture:" given to lpadmin. The script takes the job id and title from arguments 1
        // and 3, and the data from the file in argument 6 or, without one, from standard input.
        ASSERT_TRUE(writeFile(root + QStringLiteral("/bin/backend/capture"), kCaptureBackend, all));

        m_socket = root + QStringLiteral("/run/scheduler.sock");
        const QByteArray r = root.toUtf8();
        // The scheduler listens only on a socket file in the temporary folder, and its policy asks
        // for no login, so lpadmin can add the queue unattended.
        ASSERT_TRUE(writeFile(
            root + QStringLiteral("/cupsd.conf"),
            "Listen " + m_socket.toUtf8() +
                "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
            all));
        // Spool, state and logs stay inside the temporary folder, apart from an installed
        // scheduler's own; only the shared data folder is the system's.
        ASSERT_TRUE(
            writeFile(root + QStringLiteral("/cups-files.conf"),
                      "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                          "/cache\nStateDir " + r + "/state\nTempDir " + r + "/spool\nAccessLog " +
                          r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                          "/log/page_log\nServerBin " + r +
                          "/bin\nDataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup root\n",
                      all));

        // The -f option keeps the scheduler in the foreground. Otherwise it would detach, and
        // m_scheduler could no longer stop it.
        m_scheduler.start(kScheduler, {QStringLiteral("-f"), QStringLiteral("-c"),
                                       root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                                       root + QStringLiteral("/cups-files.conf")});
        ASSERT_TRUE(m_scheduler.waitForStarted(5000));
        // A started process may not be listening yet; the socket file shows that it has got that
        // far.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_socket); }, 10000))
            << "scheduler did not listen";
        // Must come before lpadmin starts, because the child inherits the environment. The CUPS
        // library in this process reads it as well, so the print action reaches the same
        // scheduler.
        qputenv("CUPS_SERVER", m_socket.toUtf8());

        QProcess admin;
        // After -p, the -E option enables the queue and makes it accept jobs. The raw model passes
        // data on unfiltered, which the byte comparison in the test depends on.
        admin.start(kAdmin,
                    {QStringLiteral("-p"), kQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("capture:") + root + QStringLiteral("/out"),
                     QStringLiteral("-m"), QStringLiteral("raw")});
        ASSERT_TRUE(admin.waitForFinished(10000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();

        core::AppSettings settings;
        // No font is expected at this local address, so the report is made without one, matching
        // the empty font data behind the expected bytes.
        settings.fonts.reportTitleFontUrl = QStringLiteral("http://127.0.0.1:1/none.ttf");
        core::AppSettings::setCurrent(settings);
        TitleFontLoader::instance().forgetFont();
    }

    void TearDown() override {
        PrintDialogSeam::setCurrent(nullptr);
        core::AppSettings::setCurrent({});
        qunsetenv("CUPS_SERVER");
        // Not running after a skip or an early failure in SetUp. Otherwise the scheduler gets five
        // seconds to end by itself before it is killed.
        if (m_scheduler.state() != QProcess::NotRunning) {
            m_scheduler.terminate();
            if (!m_scheduler.waitForFinished(5000)) m_scheduler.kill();
            m_scheduler.waitForFinished(2000);
        }
    }

    QStringList jobFiles() const {
        return QDir(m_root.path() + QStringLiteral("/out")).entryList(QDir::Files, QDir::Name);
    }

    // Declared before m_scheduler and so destroyed after it: the folder outlasts the process that
    // uses it.
    QTemporaryDir m_root;
    QString m_socket;
    QProcess m_scheduler;
};

// Chooses the test queue in the dialog and prints.
class ChooseQueue : public PrintDialogSeam {
public:
    // Calls done before returning, so the printing code gets its answer while still inside open.
    void open(QPrinter* printer, QWidget*, std::function<void(bool)> done) override {
        printer->setPrinterName(kQueue);
        // An empty file name sends the output to the queue instead of a file.
        printer->setOutputFileName(QString());
        // Read back from the printer, so the failure message shows the name it really holds.
        chosen = printer->printerName();
        done(true);
    }
    QString chosen;
};

}  // namespace

TEST_F(PrintQueue, JobArrivesTitledDocumentWithTheReportBytes) {
    const QStringList row = {QStringLiteral("MS-3"),
                             QStringLiteral("Daily"),
                             QStringLiteral("Night shift"),
                             QStringLiteral("High"),
                             QStringLiteral("1"),
                             QStringLiteral("Open"),
                             QStringLiteral("Check the compressor oil level")};
    ChooseQueue dialog;
    PrintDialogSeam::setCurrent(&dialog);
    QWidget details;
    printScheduleReport(&details, row);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobFiles().isEmpty(); }, 15000))
        << "no job reached the queue; dialog chose \"" << dialog.chosen.toStdString() << '"';
    const QString job = jobFiles().first();
    // The backend names files by job id and title, for example "1-Document.pdf".
    EXPECT_TRUE(job.endsWith(QStringLiteral("-Document.pdf"))) << job.toStdString();
    QFile file(m_root.path() + QStringLiteral("/out/") + job);
    // The device writes while the job runs: wait for the whole document.
    const QByteArray expected = writeSchedulePdf(row, QByteArray());
    // The shell creates the file before the data arrives, so its presence alone proves little.
    // Using >= lets output that is too long reach the comparison below instead of timing out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return file.size() >= expected.size(); }, 5000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}
