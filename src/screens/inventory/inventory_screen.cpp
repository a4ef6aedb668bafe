#include "screens/inventory/inventory_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/whole_number.h"
#include "screens/inventory/inventory_controller.h"
#include "ui/dialog_inputs.h"
#include "ui/modal_dialog.h"
#include "ui/value_edit_dialog.h"

namespace korvane::screens {

namespace {
// Counts from 0 in keys(), where asset id, type, manufacturer and serial number come first. The
// add dialog's `inputs` use the same index, so both orders have to stay in step.
constexpr qsizetype kQuantityColumn = 4;
}  // namespace

// The base is built before m_controller, so the new controller goes to the base first and is then
// fetched back under its own type.
InventoryScreen::InventoryScreen(QWidget* parent)
    : ui::ListFrame(new InventoryController, QStringLiteral("inventory"),
                    {ui::RowAction::Delete, ui::RowAction::Edit}, parent),
      m_controller(qobject_cast<InventoryController*>(listController())) {
    setObjectName(QStringLiteral("inventoryScreen"));
    setTitle(QStringLiteral("Inventory Schedule"));
    addTitleButton(
        QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("addButton"),
        [this] { _showAddPopupScreen(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    addRefreshButton();
    onRowAction(ui::RowAction::Delete,
                [this](const QStringList& row) { m_controller->deleteItems(row.value(0)); });
    onRowAction(ui::RowAction::Edit, [this](const QStringList& row) {
        _showUpdatePopupScreen(row.value(0), core::wholeNumberInCell(row, kQuantityColumn));
    });
}

void InventoryScreen::_showAddPopupScreen() {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Add Inventory Item"), this);
    dialog->setObjectName(QStringLiteral("addInventoryDialog"));
    QWidget* column = dialog->contentLayout()->parentWidget();
    auto* content = dialog->contentLayout();

    const auto inputs = ui::addLabelledInputs(
        content, {{QStringLiteral("Asset ID"), QStringLiteral("assetIdInput")},
                  {QStringLiteral("Equipment Type"), QStringLiteral("equipmentTypeInput")},
                  {QStringLiteral("Manufacturer"), QStringLiteral("manufacturerInput")},
                  {QStringLiteral("Serial Number"), QStringLiteral("serialNumberInput")},
                  {QStringLiteral("Quantity"), QStringLiteral("quantityInput")}});
    // Marked numeric for on-screen keyboards; any text is accepted.
    inputs[kQuantityColumn]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* description = new ui::GrowingTextEdit(QStringLiteral("descriptionInput"), column);
    ui::addLabelled(content, QStringLiteral("Description"), description);
    content->addStretch(1);

    connectAddSave(dialog, dialog->addCancelAndSave(), [=, this](const QString& formId) {
        auto* quantity = inputs[kQuantityColumn];
        if (ui::showInputMessage(quantity, InventoryController::quantityMessage(quantity->text())))
            return QtFuture::makeReadyFuture(false);
        const InventoryForm form{inputs[0]->text(), inputs[1]->text(), inputs[2]->text(),
                                 inputs[3]->text(), inputs[4]->text(), description->text()};
        return m_controller->addItem(form, formId);
    });
    inputs[0]->setFocus();
    dialog->open();
}

void InventoryScreen::_showUpdatePopupScreen(const QString& assetId, qint64 quantity) {
    ui::openValueEdit(
        this,
        {.title = QStringLiteral("Update Quantity"),
         .objectName = QStringLiteral("updateQuantityDialog"),
         .keyLine = QStringLiteral("Asset ID: ") + assetId,
         .keyLineName = QStringLiteral("assetIdLine"),
         .label = QStringLiteral("New Quantity"),
         .inputName = QStringLiteral("newQuantityInput"),
         .startingText = QString::number(quantity),
         .refusal = &InventoryController::newQuantityMessage},
        [this, assetId, seen = m_controller->watchVersions(assetId)](const QString& typed) {
            return m_controller->updateQuantity(assetId, typed, seen);
        });
}

}  // namespace korvane::screens
