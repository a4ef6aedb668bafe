#pragma once

#include <QAbstractButton>
#include <QDate>
#include <QString>

namespace korvane::ui {

// A bordered box showing a caption and a day, with a calendar icon at its
// right. Clicking it (or Space when focused) opens the date picker on the
// current day; a picked day that differs replaces it, cancelling changes
// nothing. Days after today, read when the picker opens, cannot be picked.
class DateBox : public QAbstractButton {
    Q_OBJECT
public:
    // `caption` precedes the day, e.g. "Request Date: ".
    DateBox(const QString& name, const QString& caption, QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(const QDate& date);
    // The earliest day the picker offers; 1 January 1900 unless set.
    void setFirstDate(const QDate& first) { m_first = first; }
    QDate firstDate() const { return m_first; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Opens the picker (what a click does).
    void pick();

signals:
    void dateChanged(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QDate m_date;
    QDate m_first{1900, 1, 1};
};

}  // namespace korvane::ui
