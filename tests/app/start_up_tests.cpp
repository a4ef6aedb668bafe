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
#include "support/qt_printers.h"
#include "ui/theme.h"

namespace {

QMessageBox* startupMessage() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("startupMessage") && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

// A settings file that stops the start is reported in the application's dark
// theme, not in the toolkit's light default, and closing it ends the run.
TEST(StartUp, BadSettingsAreShownInTheDarkTheme) {
    // As at a real start: nothing has themed the application yet.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvane.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[store]\nnoSuchKey=1\n");
    file.close();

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

}  // namespace
