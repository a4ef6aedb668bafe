#pragma once

#include "ui/list_frame.h"

namespace korvane::screens {

class RequestsController;

// The "Requests" tab of the work order screen: every request, newest first,
// searchable; a row's edit button opens "Update Status".
class RequestsScreen : public ui::ListFrame {
    Q_OBJECT
public:
    explicit RequestsScreen(QWidget* parent = nullptr);

    RequestsController* controller() const { return m_controller; }

private:
    void showUpdateStatus(const QStringList& row);

    RequestsController* m_controller;
};

}  // namespace korvane::screens
