#include "ui/date_picker.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/icons.h"
#include "ui/modal_dialog.h"

namespace korvane::ui {

namespace {
constexpr int kArrowSize = 24;

DatePicker*& installed() {
    static DatePicker* picker = nullptr;
    return picker;
}
}  // namespace

DatePicker& DatePicker::current() {
    static CalendarDatePicker calendar;
    return installed() ? *installed() : calendar;
}

void DatePicker::installForTesting(DatePicker* picker) { installed() = picker; }

void CalendarDatePicker::pick(QWidget* parent, const DatePickRequest& request, Done done) {
    // The shared modal dialog: Escape or a click beside the panel cancels.
    auto* dialog = new ModalDialog(QStringLiteral("Select date"), parent);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));

    auto* calendar = new QCalendarWidget(dialog->panel());
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setAccessibleName(QStringLiteral("Calendar"));
    calendar->setDateRange(request.first, request.last);
    calendar->setSelectedDate(request.initial);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The month and year buttons sit on the dark pop-up surface.
    calendar->setStyleSheet(QStringLiteral("QCalendarWidget QToolButton { color: white; }"));
    // Both month arrows drawn alike: one glyph, mirrored for the other way.
    const QImage next = materialIcon(QStringLiteral("chevron_right"), Qt::white, kArrowSize)
                            .pixmap(kArrowSize)
                            .toImage();
    const std::pair<const char*, QImage> arrows[] = {{"qt_calendar_prevmonth", next.mirrored(true, false)},
                                                     {"qt_calendar_nextmonth", next}};
    for (const auto& [name, image] : arrows) {
        if (auto* arrow = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            arrow->setIcon(QIcon(QPixmap::fromImage(image)));
            arrow->setIconSize(QSize(kArrowSize, kArrowSize));
        }
    }
    // Days after the last one cannot be chosen; grey the ones the last page shows.
    QTextCharFormat unavailable;
    unavailable.setForeground(QColor(Qt::gray));
    for (int d = 1; d <= 42; ++d) calendar->setDateTextFormat(request.last.addDays(d), unavailable);
    dialog->contentLayout()->addWidget(calendar);

    auto* cancel = dialog->addButton(QStringLiteral("Cancel"), ModalDialog::ButtonStyle::Flat,
                                     QStringLiteral("datePickerCancel"));
    auto* ok = dialog->addButton(QStringLiteral("OK"), ModalDialog::ButtonStyle::Raised,
                                 QStringLiteral("datePickerOk"));
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Enter or a double click on a day picks it.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);

    // `done` runs once, whichever way the dialog closes.
    auto pending = std::make_shared<Done>(std::move(done));
    QObject::connect(dialog, &QDialog::finished, dialog, [calendar, pending](int result) {
        if (!*pending) return;
        auto finish = std::exchange(*pending, Done{});
        finish(result == QDialog::Accepted ? std::optional(calendar->selectedDate())
                                           : std::nullopt);
    });
    dialog->open();
    calendar->setFocus();
}

}  // namespace korvane::ui
