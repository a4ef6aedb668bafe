#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace korvane::store {

// The document id of each of the program's forms, from one reset of the form
// to the next, and whether a send of it is under way. Kept for the process,
// not the screen: a form left and opened again (its screen built anew) sends
// under the same id until what it sent is stored, so a request typed again
// after a lost answer is not stored twice, and it stays busy while a send
// made before it was left is still under way. UI thread only.
class FormIds : public QObject {
    Q_OBJECT
public:
    static FormIds& instance();

    // The id the form named `form` sends under; a new one when it has none.
    static QString current(const QString& form);
    // The form's record under `id` is stored (or handed to the outbox): its
    // next send is another record. Nothing changes when the form has moved
    // on to another id meanwhile.
    static void finish(const QString& form, const QString& id);
    // The form was emptied: its next send is another record.
    static void finish(const QString& form);

    // A send of the form is under way, or has ended.
    static void setSending(const QString& form, bool underWay);
    static bool isSending(const QString& form);

    // Tests: every form starts afresh.
    static void resetForTesting();

signals:
    void sendingChanged(const QString& form, bool underWay);

private:
    FormIds() = default;
    QHash<QString, QString> m_ids;
    QSet<QString> m_sending;
};

}  // namespace korvane::store
