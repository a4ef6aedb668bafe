#include "screens/dashboard/components/bar_chart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace korvane::screens {

namespace {

// One bar: the count on top, the bar, the label at the foot.
class Bar : public QWidget {
public:
    Bar(const ChartBar& bar, qint64 largest, QWidget* parent)
        : QWidget(parent), m_bar(bar), m_largest(std::max<qint64>(largest, 1)) {
        setObjectName(QStringLiteral("chartBar"));
        setAccessibleName(bar.label + QStringLiteral(": ") + QLocale().toString(bar.count));
        setMinimumSize(48, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm = fontMetrics();
        const int line = fm.height() + 4;
        const QRect area = rect().adjusted(6, line, -6, -line);
        const int barWidth = std::min(area.width(), 72);
        const int height =
            m_bar.count == 0 ? 0 : std::max(2, int(qreal(area.height()) * m_bar.count / m_largest));
        const QRect bar(area.center().x() - barWidth / 2, area.bottom() - height + 1, barWidth,
                        height);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::theme::kPrimary);
        p.drawRoundedRect(bar, 3, 3);
        p.setPen(ui::theme::kBody);
        p.drawText(QRect(0, bar.top() - line, width(), line), Qt::AlignHCenter | Qt::AlignBottom,
                   QLocale().toString(m_bar.count));
        p.drawText(QRect(0, area.bottom() + 2, width(), line), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(m_bar.label, Qt::ElideRight, width()));
    }

private:
    ChartBar m_bar;
    qint64 m_largest;
};

}  // namespace

BarChart::BarChart(QWidget* parent)
    : QWidget(parent),
      m_title(new QLabel(this)),
      m_note(new QLabel(QStringLiteral("…"), this)),
      m_bars(new QWidget(this)),
      m_barLayout(new QHBoxLayout(m_bars)) {
    setObjectName(QStringLiteral("barChart"));
    m_title->setObjectName(QStringLiteral("chartTitle"));
    ui::theme::applyTextRole(m_title, ui::theme::TextRole::TitleMedium);
    m_note->setObjectName(QStringLiteral("chartNote"));
    m_note->setWordWrap(true);
    // Without bars the note stands right under the title, not halfway down.
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->setSpacing(8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(m_note, 1);
    layout->addWidget(m_bars, 1);
    // On a tall window the bars keep a height that still reads as a chart.
    m_bars->setMaximumHeight(360);
    layout->addStretch(1);
    m_bars->hide();
}

void BarChart::setData(const ChartData& data) {
    m_data = data;
    m_title->setText(data.title);
    setAccessibleName(data.title);
    // Bars of an earlier read give way to the new ones.
    while (QLayoutItem* item = m_barLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool showBars = data.ready && !data.empty();
    if (!data.failure.isEmpty())
        m_note->setText(QStringLiteral("Could not be read"));
    else if (!data.ready)
        m_note->setText(QStringLiteral("…"));
    else if (data.empty())
        m_note->setText(QStringLiteral("No records yet"));
    m_note->setVisible(!showBars);
    m_bars->setVisible(showBars);
    if (!showBars) return;
    qint64 largest = 0;
    for (const ChartBar& bar : data.bars) largest = std::max(largest, bar.count);
    for (const ChartBar& bar : data.bars) m_barLayout->addWidget(new Bar(bar, largest, m_bars));
}

}  // namespace korvane::screens
