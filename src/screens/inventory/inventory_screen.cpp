#include "screens/inventory/inventory_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/whole_number.h"
#include "screens/inventory/inventory_controller.h"
#include "ui/dialog_inputs.h"
#include "ui/modal_dialog.h"

namespace korvane::screens {

namespace {
constexpr qsizetype kQuantityColumn = 4;
}  // namespace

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
    // The header row's buttons act on the asset id "Asset ID" too.
    connect(this, &ui::ListFrame::rowAction, this,
            [this](ui::RowAction action, const QStringList& row) {
                if (action == ui::RowAction::Delete)
                    m_controller->deleteItems(row.value(0));
                else if (action == ui::RowAction::Edit)
                    _showUpdatePopupScreen(row.value(0),
                                           core::wholeNumberInCell(row, kQuantityColumn));
            });
}

void InventoryScreen::_refreshInventory() { m_controller->_refreshInventory(); }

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

    connectAddSave(dialog, dialog->addCancelAndSave(), [=, this](const QString& documentId) {
        const InventoryForm form{inputs[0]->text(), inputs[1]->text(), inputs[2]->text(),
                                 inputs[3]->text(), inputs[4]->text(), description->text()};
        return m_controller->addItem(form, documentId);
    });
    inputs[0]->setFocus();
    dialog->open();
}

void InventoryScreen::_showUpdatePopupScreen(const QString& assetId, qint64 quantity) {
    auto* dialog = new ui::ModalDialog(QStringLiteral("Update Quantity"), this);
    dialog->setObjectName(QStringLiteral("updateQuantityDialog"));
    auto* content = dialog->contentLayout();

    ui::addTextLine(content, QStringLiteral("Asset ID: ") + assetId, QStringLiteral("assetIdLine"));
    auto* input = ui::addNumberInput(content, QStringLiteral("New Quantity"),
                                     QStringLiteral("newQuantityInput"), quantity);
    content->addStretch(1);

    auto* save = dialog->addCancelAndSave();
    connect(save, &QPushButton::clicked, dialog, [=, this] {
        dialog->acceptWhen(m_controller->updateQuantity(assetId, input->text(), quantity));
    });
    input->setFocus();
    dialog->open();
}

}  // namespace korvane::screens
