#pragma once

#include <QWidget>

#include "update/update_manifest.h"

class QLabel;
class QToolButton;

namespace korvane::update {

class BusyOverlay;
class UpdateController;

// The Update entry's page: the running version, the check button, and while
// an installer downloads, an overlay with its progress.
class UpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatePage(QWidget* parent = nullptr);

    UpdateController* controller() const { return m_controller; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openUpdateDialog(const UpdateOffer& offer);
    void showBusy(bool busy);
    void placeChildren();

    UpdateController* m_controller;
    QLabel* m_versionLabel;
    BusyOverlay* m_overlay;
    QToolButton* m_checkButton;
};

}  // namespace korvane::update
