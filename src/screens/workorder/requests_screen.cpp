#include "screens/workorder/requests_screen.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/workorder/requests_controller.h"
#include "screens/workorder/workorder_status.h"
#include "ui/dialog_inputs.h"
#include "ui/modal_dialog.h"
#include "ui/ruled_table.h"

namespace korvane::screens {

RequestsScreen::RequestsScreen(QWidget* parent)
    : ui::ListFrame(new RequestsController, QStringLiteral("requests"), {ui::RowAction::Edit},
                    parent),
      m_controller(qobject_cast<RequestsController*>(listController())) {
    setObjectName(QStringLiteral("requestsScreen"));
    addRefreshButton();
    // Eight texts share the width: the button column takes only what its
    // icon needs, so that a request date fits a narrow window.
    const int edit = table()->rowModel()->textColumnCount();
    table()->horizontalHeader()->setSectionResizeMode(edit, QHeaderView::Fixed);
    table()->horizontalHeader()->resizeSection(edit, 56);
    onRowAction(ui::RowAction::Edit, [this](const QStringList& row) { showUpdateStatus(row); });
}

void RequestsScreen::showUpdateStatus(const QStringList& row) {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Update Status"), this);
    dialog->setObjectName(QStringLiteral("updateStatusDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();
    // Which request: its day and requestor, and its equipment when it names one.
    QString which = QStringLiteral("Request of %1 by %2").arg(row.value(0), row.value(1));
    QStringList equipment{row.value(3), row.value(4)};
    equipment.removeAll(QString());
    if (!equipment.isEmpty()) which += QStringLiteral(", ") + equipment.join(QLatin1Char(' '));
    ui::addTextLine(content, which, QStringLiteral("requestLine"));
    const QString current = row.value(7);
    auto* status = ui::choiceInput(
        QStringLiteral("statusChoice"), workOrderStatuses(),
        workOrderStatuses().contains(current) ? current : workOrderStatuses().front(), column);
    ui::addLabelled(content, QStringLiteral("Status"), status);
    content->addStretch(1);
    QPushButton* save = dialog->addCancelAndSave();
    connect(save, &QPushButton::clicked, dialog, [this, dialog, status, row] {
        dialog->acceptWhen(m_controller->updateStatus(row, status->currentText()));
    });
    status->setFocus();
    dialog->open();
}

}  // namespace korvane::screens
