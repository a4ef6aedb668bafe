#pragma once

#include <QWidget>

class QTabWidget;

namespace korvane::screens {

class RequestsScreen;
class WorkOrderScreen;

// The Work Order entry: the tabs "New Request" (the request form) and
// "Requests" (the list of requests). A request the form stores shows in the
// list at once, through the list's live query.
class WorkOrderTabs : public QWidget {
    Q_OBJECT
public:
    enum Tab { NewRequestTab = 0, RequestsTab = 1 };

    explicit WorkOrderTabs(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    WorkOrderScreen* form() const { return m_form; }
    RequestsScreen* requests() const { return m_requests; }

private:
    QTabWidget* m_tabs;
    WorkOrderScreen* m_form;
    RequestsScreen* m_requests;
};

}  // namespace korvane::screens
