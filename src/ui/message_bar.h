#pragma once

#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/message_kind.h"

class QPushButton;

namespace korvane::ui {

// The transient bar at the bottom of the main window: a text for 4 s,
// on red for failures, and at times one button that acts on what the text
// reports ("Undo"). One per window; screens find it with MessageBar::of().
class MessageBar : public QWidget {
    Q_OBJECT
public:
    using Kind = core::MessageKind;
    static constexpr int kShowMs = 4000;

    explicit MessageBar(QWidget* parent = nullptr);

    // Shows the text; a button offered stays beside it (it names what it does).
    void showMessage(const QString& text, Kind kind = Kind::Info);
    QString text() const;
    Kind kind() const { return m_kind; }

    // Shows a button named `label` beside the text that calls `pressed`
    // once, as do `keys` while it shows; the bar stays up as long. It goes
    // when pressed, at withdrawAction(owner) or when `owner` is destroyed;
    // a later offer takes its place.
    void offerAction(const QString& label, const QKeySequence& keys, QObject* owner,
                     std::function<void()> pressed);
    // Hides the button if `owner` offered it.
    void withdrawAction(const QObject* owner);
    // The button (object name "messageBarAction"); hidden while none is offered.
    QPushButton* actionButton() const { return m_action; }

    // The bar of the window that holds `widget`, or nullptr.
    static MessageBar* of(const QWidget* widget);

signals:
    void shown(const QString& text, korvane::core::MessageKind kind);

private:
    void endAction();
    void hideWhenDone();

    QLabel* m_label;
    QPushButton* m_action;
    QTimer m_timer;
    Kind m_kind = Kind::Info;
    bool m_offering = false;
    QPointer<QObject> m_owner;
    std::function<void()> m_pressed;
};

}  // namespace korvane::ui
