#include "ui/date_picker.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace korvane::ui {

namespace {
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
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->setWindowTitle(QStringLiteral("Select date"));
    dialog->setAccessibleName(QStringLiteral("Select date"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);

    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setAccessibleName(QStringLiteral("Calendar"));
    calendar->setDateRange(request.first, request.last);
    calendar->setSelectedDate(request.initial);
    calendar->setGridVisible(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("datePickerButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("datePickerOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("datePickerCancel"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(calendar);
    layout->addWidget(buttons);

    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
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
