#pragma once

#include <QString>

namespace korvane::store {

// The document id of each of the program's forms, from one reset of the form
// to the next. Kept for the process, not the screen: a form left and opened
// again (its screen built anew) sends under the same id until what it sent
// is stored, so a request typed again after a lost answer is not stored twice.
class FormIds {
public:
    // The id the form named `form` sends under; a new one when it has none.
    static QString current(const QString& form);
    // The form's record is stored (or handed to the outbox), or the form was
    // emptied: its next send is another record.
    static void finish(const QString& form);
    // Tests: every form starts afresh.
    static void resetForTesting();
};

}  // namespace korvane::store
