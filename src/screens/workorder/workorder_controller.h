#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "core/message_kind.h"
#include "store/outbox.h"
#include "store/store_error.h"

namespace korvane::screens {

// The typed fields of the work order request form.
enum class WorkOrderField { Name, Equipment, EquipmentId, WorkType, Description, Resources };

// What the form shows for a field and where its text is stored.
struct WorkOrderFieldInfo {
    WorkOrderField field;
    QString objectName;
    QString key;  // key in the workorder document
    QString label;
    QString hint;
    QString glyph;
    QString emptyMessage;  // shown under the field when Submit finds it empty
};

// The state and flows of the work order request form: six typed texts, the
// department and priority choices and the request date; Submit validates and
// adds one workorder document.
class WorkOrderController : public QObject {
    Q_OBJECT
public:
    static const std::array<WorkOrderFieldInfo, 6>& fields();
    static const WorkOrderFieldInfo& info(WorkOrderField field);
    static QStringList departments();  // display order
    static QStringList priorities();
    static QString defaultDepartment();
    static QString defaultPriority();

    // Opens the workorder collection; the request date starts as today.
    explicit WorkOrderController(QObject* parent = nullptr);

    QString text(WorkOrderField field) const;
    void setText(WorkOrderField field, const QString& text);
    QString department() const { return m_department; }
    void setDepartment(const QString& department);  // entries of departments() only
    QString priority() const { return m_priority; }
    void setPriority(const QString& priority);  // entries of priorities() only
    QDate requestDate() const { return m_requestDate; }
    void setRequestDate(const QDate& date);
    QString requestDateText() const;

    // The message shown under `field`, empty while it has none.
    QString message(WorkOrderField field) const;

    // The workorder document the form describes now.
    store::Fields document() const;

    // Validates all six fields at once; when they pass, adds the document.
    // The form is one record from one reset to the next: every Submit sends
    // it under the same document id (store::FormIds, kept for the process, so
    // leaving the screen and coming back keeps it), whatever was edited, until
    // it is stored or handed to the outbox. A press while one is under way
    // (from this screen or an earlier one) does nothing. A completed add reports; a stored or
    // waiting one resets the form when it still holds what was submitted. A waiting request that
    // the store later refuses comes back into the form while it is empty.
    void submit();
    // A Submit is under way, also one made before the screen was left.
    bool isBusy() const;
    // Empty texts, no messages, default choices; the request date stays. The
    // next Submit is another record.
    void reset();

signals:
    void formReset();
    void messagesChanged();
    void requestDateChanged(const QDate& date);
    void busyChanged(bool busy);
    void outcome(const QString& text, korvane::core::MessageKind kind);

private:
    bool validate();
    void finishSubmit(const store::SendOutcome& result, const store::Fields& submitted);
    void clearForm();
    void regain(const store::Fields& sent);

    std::array<QString, 6> m_texts;
    std::array<QString, 6> m_messages;
    QString m_department;
    QString m_priority;
    QDate m_requestDate;
};

}  // namespace korvane::screens
