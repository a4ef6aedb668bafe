#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "core/message_kind.h"

namespace korvane::ui {

// The transient bar at the bottom of the main window: a text for 4 s,
// on red for failures. One per window; screens find it with MessageBar::of().
class MessageBar : public QWidget {
    Q_OBJECT
public:
    using Kind = core::MessageKind;
    static constexpr int kShowMs = 4000;

    explicit MessageBar(QWidget* parent = nullptr);

    void showMessage(const QString& text, Kind kind = Kind::Info);
    QString text() const;
    Kind kind() const { return m_kind; }

    // The bar of the window that holds `widget`, or nullptr.
    static MessageBar* of(const QWidget* widget);

signals:
    void shown(const QString& text, korvane::core::MessageKind kind);

private:
    QLabel* m_label;
    QTimer m_timer;
    Kind m_kind = Kind::Info;
};

}  // namespace korvane::ui
