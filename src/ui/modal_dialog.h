#pragma once

#include <QDialog>
#include <QFuture>
#include <QPixmap>
#include <QPointer>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace korvane::ui {

// A modal dialog over its parent's window: a dimmed barrier covers the
// window and a panel in its middle holds the title, a scrollable content
// column and the action buttons. A click on the barrier closes it like
// Cancel (reject); Escape does the same; Enter presses the default button.
// It deletes itself when closed, so every opening builds a fresh one, and
// gives the keyboard back to the widget that had it before.
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    enum class ButtonStyle { Flat, Raised };

    ModalDialog(const QString& title, QWidget* parent);

    QWidget* panel() const { return m_panel; }
    // The scrollable column the caller fills.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Appends an action button at the panel's bottom right.
    QPushButton* addButton(const QString& text, ButtonStyle style, const QString& objectName);
    // Appends "Cancel" (flat, closes like a click outside: cancelButton) and
    // "Save" (raised, the default button: saveButton); returns Save.
    QPushButton* addCancelAndSave();
    // Closes the dialog as accepted when `saved` completes with true; a
    // dialog closed meanwhile is left alone. Until then the action buttons
    // are busy: pressing one again does nothing.
    void acceptWhen(QFuture<bool> saved);
    bool isBusy() const { return m_busy; }
    // A message inside the panel, above the buttons (the window's message bar
    // lies behind the dimmed backdrop); red for a failure.
    void showMessage(const QString& text, bool failure);
    // The dialog of `widget`'s window that is open now, if any.
    static ModalDialog* openOver(QWidget* widget);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverParentWindow();
    void takeBackdrop();

    void setBusy(bool busy);

    QWidget* m_panel;
    class WrappingLabel* m_message = nullptr;
    bool m_busy = false;
    QScrollArea* m_scroll;
    QVBoxLayout* m_content;
    QHBoxLayout* m_buttons;
    QPointer<QWidget> m_cover;
    QPixmap m_backdrop;  // the covered window as it was when covered
    bool m_takingBackdrop = false;
    QPointer<QWidget> m_returnFocus;
};

}  // namespace korvane::ui
