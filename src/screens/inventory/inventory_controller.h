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
// rule that takes typed quantities as whole numbers.
class InventoryController : public lists::ListController {
    Q_OBJECT
public:
    // Opens the `inventory` collection of the process-wide store.
    explicit InventoryController(QObject* parent = nullptr);

    // The six keys of an inventory row, in column order, and their titles.
    static const QStringList& keys();
    static const core::Row& headerRow();

    // The messages under the quantity inputs for a typed text, empty when
    // Save may store it. The add dialog stores 0 for an empty text; the
    // update dialog needs a number.
    static QString quantityMessage(const QString& typed);
    static QString newQuantityMessage(const QString& typed);

    // Each completes with true when the dialog that asked should close. A
    // quantity text its message refuses writes nothing and completes with
    // false.
    QFuture<bool> addItem(const InventoryForm& form, const QString& formId = core::newDocumentId());
    // Writes the new quantity into every item with that asset id.
    // With `seen` (watchVersions() as the dialog opened), an item changed
    // since is not written over unseen.
    QFuture<bool> updateQuantity(const QString& assetId, const QString& newQuantityText,
                                 Versions seen = {});
    // Deletes every item with that asset id.
    QFuture<bool> deleteItems(const QString& assetId);
};

}  // namespace korvane::screens
