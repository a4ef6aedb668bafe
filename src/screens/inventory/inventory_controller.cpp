#include "screens/inventory/inventory_controller.h"

#include "core/whole_number.h"

namespace korvane::screens {

namespace {

const QString kAssetId = QStringLiteral("asset_id");
const QString kEquipmentType = QStringLiteral("equipment_type");
const QString kManufacturer = QStringLiteral("manufacturer");
const QString kSerialNumber = QStringLiteral("serial_number");
const QString kQuantity = QStringLiteral("quantity");
const QString kDescription = QStringLiteral("description");

}  // namespace

// Both argument lists are positional, so two swapped strings still compile. The texts go success
// then failure, for add, update and delete in turn.
InventoryController::InventoryController(QObject* parent)
    : lists::ListController({QStringLiteral("inventory"), kEquipmentType, keys(), headerRow(),
                             kAssetId, QStringLiteral("inventory item")},
                            {QStringLiteral("Inventory item added successfully"),
                             QStringLiteral("Failed to add inventory item: "),
                             QStringLiteral("Inventory item quantity updated successfully"),
                             QStringLiteral("Failed to update inventory item quantity: "),
                             QStringLiteral("Inventory item deleted successfully"),
                             QStringLiteral("Failed to delete inventory item: ")},
                            parent) {}

const QStringList& InventoryController::keys() {
    // The screen reads cells by position, 0 for the asset id and 4 for the quantity, and
    // headerRow() has to list its titles in this same order.
    static const QStringList k{kAssetId,      kEquipmentType, kManufacturer,
                               kSerialNumber, kQuantity,      kDescription};
    return k;
}

const core::Row& InventoryController::headerRow() {
    static const core::Row h{QStringLiteral("Asset ID"),     QStringLiteral("Equipment Type"),
                             QStringLiteral("Manufacturer"), QStringLiteral("Serial Number"),
                             QStringLiteral("Quantity"),     QStringLiteral("Description")};
    return h;
}

QString InventoryController::quantityMessage(const QString& typed) {
    return core::wholeNumberRefusal(typed, core::EmptyText::IsZero);
}

QString InventoryController::newQuantityMessage(const QString& typed) {
    return core::wholeNumberRefusal(typed, core::EmptyText::Refused);
}

QFuture<bool> InventoryController::addItem(const InventoryForm& form, const QString& formId) {
    const auto quantity = core::typedWholeNumber(form.quantity, core::EmptyText::IsZero);
    if (!quantity) return QtFuture::makeReadyFuture(false);
    return add(
        {
            {kAssetId, form.assetId},
            {kEquipmentType, form.equipmentType},
            {kManufacturer, form.manufacturer},
            {kSerialNumber, form.serialNumber},
            {kQuantity, *quantity},
            {kDescription, form.description},
        },
        formId);
}

QFuture<bool> InventoryController::updateQuantity(const QString& assetId,
                                                  const QString& newQuantityText, Versions seen) {
    const auto quantity = core::typedWholeNumber(newQuantityText, core::EmptyText::Refused);
    if (!quantity) return QtFuture::makeReadyFuture(false);
    return update(assetId, {{kQuantity, *quantity}}, std::move(seen));
}

QFuture<bool> InventoryController::deleteItems(const QString& assetId) { return remove(assetId); }

}  // namespace korvane::screens
