#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace korvane::update {

// A spinning arc without a value, for work of unknown length.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Dims the page body while an update is downloaded and shows its progress.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent = nullptr);
    void setProgressText(const QString& text);
    QString progressText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_progress;
};

}  // namespace korvane::update
