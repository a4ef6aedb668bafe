#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QPrinter;
class QWidget;

namespace korvane::report {

// One press of "Print": makes the report, asks the print dialog, hands the
// bytes over, then deletes itself. Every failure or cancellation just ends it.
class SchedulePrintJob : public QObject {
    Q_OBJECT
public:
    SchedulePrintJob(QWidget* parent, QStringList scheduleRow);
    ~SchedulePrintJob() override;

    void start();

signals:
    void finished();

private:
    void onDocument(const QByteArray& pdf);
    void onDialogAnswer(bool accepted);
    void deliver();
    void end();

    QPointer<QWidget> m_parent;
    bool m_hadParent;
    QStringList m_row;
    QByteArray m_pdf;
    std::unique_ptr<QPrinter> m_printer;
};

}  // namespace korvane::report
