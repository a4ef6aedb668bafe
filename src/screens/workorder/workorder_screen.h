#pragma once

#include <QWidget>
#include <map>

#include "screens/workorder/workorder_controller.h"

class QFrame;
class QLabel;
class QPushButton;

namespace korvane::ui {
class DateBox;
class FormDropdown;
class FormField;
}  // namespace korvane::ui

namespace korvane::screens {

// The work order request form. Thin: it mirrors WorkOrderController, which
// holds the state and the Submit flow, and shows its outcomes in the
// window's message bar.
class WorkOrderScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkOrderScreen(QWidget* parent = nullptr);

    WorkOrderController* controller() const { return m_controller; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    QFrame* buildPanel(const QString& name, const QString& glyph, const QString& heading,
                       const QColor& background, QWidget* first, QWidget* second);
    ui::FormField* buildField(WorkOrderField field);
    void fitPanels();
    void showMessages();
    void showResetForm();

    WorkOrderController* m_controller;
    std::map<WorkOrderField, ui::FormField*> m_fields;
    ui::FormDropdown* m_department = nullptr;
    ui::FormDropdown* m_priority = nullptr;
    ui::DateBox* m_requestDate = nullptr;
    QFrame* m_requestorPanel = nullptr;
    QFrame* m_equipmentPanel = nullptr;
    QPushButton* m_submit = nullptr;
};

}  // namespace korvane::screens
