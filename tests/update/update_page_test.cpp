#include "update/update_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/message_bar.h"
#include "ui/modal_dialog.h"
#include "update/notes_view.h"
#include "update/update_controller.h"
#include "update_fixture.h"

using namespace korvane::update;
using korvane::testing::HttpRoute;
using korvane::testing::UpdateFixture;
using korvane::ui::MessageBar;
using korvane::ui::ModalDialog;

class UpdatePageTest : public UpdateFixture {
protected:
    // The member initialisers have already made the page and the bar when this body runs. The
    // window must be shown because isVisible() is false for a widget with a hidden ancestor, which
    // would make the visibility checks here meaningless.
    UpdatePageTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.resize(800, 600);
        window.show();
        button = page->findChild<QToolButton*>(QStringLiteral("checkForUpdatesButton"));
        overlay = page->findChild<QWidget*>(QStringLiteral("busyOverlay"));
    }

    ModalDialog* openDialog() const {
        const auto dialogs = page->findChildren<ModalDialog*>(QStringLiteral("updateDialog"));
        for (ModalDialog* d : dialogs)
            if (d->isVisible()) return d;
        return nullptr;
    }
    ModalDialog* checkAndWaitForDialog() {
        QTest::mouseClick(button, Qt::LeftButton);
        ModalDialog* dialog = nullptr;
        waitFor([&] { return (dialog = openDialog()) != nullptr; });
        return dialog;
    }
    static QStringList noteTexts(const ModalDialog* dialog) {
        const auto* notes = dialog->findChild<NotesView*>(QStringLiteral("updateNotes"));
        EXPECT_NE(notes, nullptr);
        return notes ? notes->notes() : QStringList();
    }

    // Declared first, so it exists before the widgets that take it as parent. Its destructor
    // deletes them, which is why the raw pointers below are never deleted here.
    QWidget window;
    MessageBar* bar = new MessageBar(&window);
    UpdatePage* page = new UpdatePage(&window);
    QToolButton* button = nullptr;
    QWidget* overlay = nullptr;
};

TEST_F(UpdatePageTest, ShowsTheVersionAndANamedCheckButton) {
    const auto* label = page->findChild<QLabel*>(QStringLiteral("currentVersion"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Current Version is 0.2"));
    EXPECT_EQ(label->font().pixelSize(), 20);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Check for Updates"));
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(UpdatePageTest, DialogShowsTheNotesAndOffersOnlyANewerVersion) {
    // The version is a JSON number, yet the dialog has to show "1.0" and not "1".
    server.setRoute(
        QStringLiteral("/version.json"),
        HttpRoute::json(R"({"version": 1.0, "description": ["Faster search", "New report"]})"));
    ModalDialog* dialog = checkAndWaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Latest Version 1.0"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("whatsNewLabel"))->text(),
              QStringLiteral("What's new in 1.0"));
    EXPECT_EQ(noteTexts(dialog),
              (QStringList{QStringLiteral("Faster search"), QStringLiteral("New report")}));
    EXPECT_NE(dialog->findChild<QPushButton*>(QStringLiteral("updateButton")), nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Without this wait the next check could pick up the dialog that is still closing.
    ASSERT_TRUE(waitFor([&] { return openDialog() == nullptr; }));

    // 0.2 equals the version the page shows as current, so the dialog still opens but has no
    // update button.
    server.setRoute(QStringLiteral("/version.json"),
                    HttpRoute::json(R"({"version": 0.2, "description": []})"));
    dialog = checkAndWaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Latest Version 0.2"));
    EXPECT_TRUE(noteTexts(dialog).isEmpty());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("updateButton")), nullptr);
}

TEST_F(UpdatePageTest, ManifestMarkupIsShownAsWritten) {
    server.setRoute(QStringLiteral("/version.json"),
                    HttpRoute::json(R"({"version": 2,)"
                                    R"( "description": ["<b>bold</b>", "<img src='x.png'>"]})"));
    ModalDialog* dialog = checkAndWaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(noteTexts(dialog),
              (QStringList{QStringLiteral("<b>bold</b>"), QStringLiteral("<img src='x.png'>")}));
    // The notes are laid out as plain text; no label shows them as markup.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().contains(QLatin1Char('<'))) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

TEST_F(UpdatePageTest, UpdateShowsTheOverlayBelowAUsableCheckButton) {
    server.setRoute(
        QStringLiteral("/version.json"),
        HttpRoute::json(
            R"({"version": 0.3, "description": [], "windows_file_name": "korvane.exe"})"));
    const QByteArray installer(4000, 'K');
    // Four pieces with a stall after the first: 1000 of 4000 bytes have arrived, which gives the
    // 25.0 % expected below.
    HttpRoute stalled = HttpRoute::ok(installer);
    stalled.pieces = 4;
    stalled.stallAfterPieces = 1;
    server.setRoute(QStringLiteral("/korvane.exe"), stalled);

    ModalDialog* dialog = checkAndWaitForDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("updateButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openDialog() == nullptr && overlay->isVisible(); }));
    // Both conditions are needed, since the server may have sent its piece before the page has
    // counted it.
    ASSERT_TRUE(waitFor(
        [&] { return server.stalledCount() == 1 && page->controller()->progress() == 25.0; }));
    EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("progressText"))->text(),
              QStringLiteral("25.0 %"));
    EXPECT_EQ(overlay->geometry(), page->rect());
    // childAt() returns the topmost child at that point, so this fails if the overlay covers the
    // button.
    EXPECT_EQ(page->childAt(button->geometry().center()), button);

    // The check stays usable mid-download; a second Update starts nothing.
    dialog = checkAndWaitForDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("updateButton")),
                      Qt::LeftButton);
    // Read without a wait, so the refusal has to be shown while the click is being handled.
    EXPECT_EQ(bar->text(), QStringLiteral("An update is already being downloaded"));

    server.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
    // One start and one request for the whole test show that the second click on Update added
    // neither.
    EXPECT_EQ(platform.starts.size(), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/korvane.exe")), 1);
}

TEST_F(UpdatePageTest, FailuresReachTheMessageBarInRed) {
    server.setRoute(QStringLiteral("/version.json"), HttpRoute::error(500));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
    // Only the lead-in is compared, as the reason for the failure follows it.
    EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Could not check for updates: ")));
    EXPECT_EQ(bar->kind(), MessageBar::Kind::Failure);
    EXPECT_EQ(openDialog(), nullptr);
}
