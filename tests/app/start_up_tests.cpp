#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "app/my_app.h"
#include "app/start_up.h"
#include "core/app_settings.h"
#include "store/store_instance.h"
#include "support/qt_printers.h"
#include "ui/theme.h"

namespace {

QMessageBox* startupMessage() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("startupMessage") && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

// Writes `dir`/korvane.ini with `text` and gives its path.
QString settingsFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("korvane.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(text);
    return path;
}

// A settings file that stops the start is reported in the application's dark
// theme, not in the toolkit's light default, and closing it ends the run.
TEST(StartUp, BadSettingsAreShownInTheDarkTheme) {
    // As at a real start: nothing has themed the application yet.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());

    QTemporaryDir dir;
    const QString path = settingsFile(dir, "[store]\nnoSuchKey=1\n");
    ASSERT_FALSE(path.isEmpty());

    int status = -1;
    const auto window = korvane::app::startUp(*qApp, path, [&](int s) { status = s; });
    EXPECT_EQ(window, nullptr);
    QMessageBox* box = startupMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("noSuchKey"))) << box->text().toStdString();
    const QImage shot = box->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, shot.height() - 2), korvane::ui::theme::kCanvas)
        << "dialogs sit on the canvas colour";
    EXPECT_EQ(box->palette().color(QPalette::WindowText), korvane::ui::theme::kBody);

    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(status, 1);
    korvane::core::AppSettings::setCurrent({});
}

// The store's file opens while the window is built: a store that opens
// gives the window and the process-wide store, one that cannot gives the
// message and no window.
TEST(StartUp, WindowOnlyOnceTheStoreIsOpen) {
    QTemporaryDir dir;
    // The outbox's file goes to the user's data folder: here, one of the test's.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    QFile other(foreign);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another program's data");
    other.close();

    struct Case {
        QString storeFile;
        bool opens;
    } cases[] = {{dir.filePath(QStringLiteral("store.sqlite")), true}, {foreign, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeFile.toStdString());
        const QString path = settingsFile(dir, "[store]\nlocalPath=" + c.storeFile.toUtf8() + "\n");
        ASSERT_FALSE(path.isEmpty());

        int status = -1;
        auto window = korvane::app::startUp(*qApp, path, [&](int s) { status = s; });
        EXPECT_EQ(window != nullptr, c.opens);
        EXPECT_EQ(bool(korvane::store::Firestore::instance()), c.opens);
        QMessageBox* box = startupMessage();
        EXPECT_EQ(box != nullptr, !c.opens);
        if (box) {
            EXPECT_TRUE(
                box->text().startsWith(QStringLiteral("The document store cannot be opened: ")))
                << box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
            EXPECT_EQ(status, 1);
        }
        window.reset();
        korvane::store::Firestore::resetForTesting();
        korvane::core::AppSettings::setCurrent({});
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("share/korvane/outbox.db"))));
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}

}  // namespace
