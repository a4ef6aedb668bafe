#pragma once

#include <QStringList>

#include "core/search_filter.h"
#include "lists/list_controller.h"

namespace korvane::screens {

// What the add dialog holds: six texts, as typed.
struct InventoryForm {
    QString assetId;
    QString equipmentType;
    QString manufacturer;
    QString serialNumber;
    QString quantity;
    QString description;
};

// The inventory list with its writes: a list controller configured for
// `inventory` (ordered by `equipment_type`, found by `asset_id`) plus the
// rule that turns typed quantities into whole numbers.
class InventoryController : public lists::ListController {
    Q_OBJECT
public:
    // Opens the `inventory` collection of the process-wide store.
    explicit InventoryController(QObject* parent = nullptr);

    // The six keys of an inventory row, in column order, and their titles.
    static const QStringList& keys();
    static const core::Row& headerRow();

    // Each completes with true when the dialog that asked should close.
    // The quantity is the typed text read as a whole number, 0 when none.
    QFuture<bool> addItem(const InventoryForm& form, const QString& documentId);
    // Writes the new quantity (`newQuantityText` read as a whole number,
    // else `openedWith`) into every item with that asset id.
    QFuture<bool> updateQuantity(const QString& assetId, const QString& newQuantityText,
                                 qint64 openedWith);
    // Deletes every item with that asset id.
    QFuture<bool> deleteItems(const QString& assetId);
};

}  // namespace korvane::screens
