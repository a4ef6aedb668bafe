#pragma once

#include "ui/list_frame.h"

namespace korvane::screens {

class InventoryController;

// The inventory list: app bar with add and refresh, the search input, and the
// ruled table whose rows carry a delete and an edit button. The flows live in
// InventoryController; this widget wires them to the dialogs.
class InventoryScreen : public ui::ListFrame {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    InventoryController* controller() const { return m_controller; }

    void _showAddPopupScreen();
    void _showUpdatePopupScreen(const QString& assetId, qint64 quantity);

private:
    InventoryController* m_controller;
};

}  // namespace korvane::screens
