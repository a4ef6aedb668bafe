#include "screens/main/side_bar.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/main/side_bar_controller.h"
#include "screens/main/side_bar_entries.h"
#include "ui/bundled_image.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace korvane::mainscreen {

namespace {

const QColor kBackground = QColor::fromRgba(0xBA15376A);
const QColor kIdleIcon = QColor::fromRgba(0xFF141313);
const QColor kDivider = QColor::fromRgba(0xCCFFFFFF);
constexpr int kIconSize = 24;
constexpr int kItemMargin = 4;
constexpr int kItemPadding = 8;
constexpr int kToggleIconSize = 20;
constexpr int kTogglePadding = 14;
constexpr int kFadeWidth = 24;
constexpr int kEntrySpacing = 8;

qreal lerp(qreal from, qreal to, qreal t) { return from + (to - from) * t; }

// The logo in a 100 px band, centred, scaled down to fit a narrow bar.
class SideBarHeader : public QWidget {
public:
    explicit SideBarHeader(QWidget* parent) : QWidget(parent) {
        m_logo = ui::bundledPixmap(ui::kLogoPicture);
        setObjectName(QStringLiteral("sideBarHeader"));
        setFixedHeight(100);
        // With an ignored horizontal policy the size hint sets no minimum width, so this row does
        // not keep the bar from shrinking. The other rows do the same.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_logo.isNull()) return;
        const QSize fitted = m_logo.size().scaled(size(), Qt::KeepAspectRatio);
        // scaled() also enlarges, so a result wider than the logo is replaced by the logo's own
        // size. An 80x40 logo in a 250x100 band would become 200x100 and is drawn at 80x40; in a
        // 60 px wide band it is drawn at 60x30.
        const QSize drawn = fitted.width() > m_logo.width() ? m_logo.size() : fitted;
        const QRect target(QPoint((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                           drawn);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // fast filtering
        p.drawPixmap(target, m_logo);
    }

private:
    QPixmap m_logo;
};

// The signed-in person's name under the logo, on one line; it fades with
// the labels, as a collapsed bar has no room for it.
class SignedInName : public QWidget {
public:
    SignedInName(const QString& name, SideBar* bar, QWidget* parent)
        : QWidget(parent), m_name(name), m_bar(bar) {
        setObjectName(QStringLiteral("signedInName"));
        setAccessibleName(QStringLiteral("Signed in as ") + name);
        setToolTip(name);
        setFixedHeight(QFontMetrics(ui::theme::font(ui::theme::TextRole::BodyMedium)).height() + 8);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal t = m_bar->expansion();
        // Only the text goes away when collapsed. The row keeps its fixed height, so the entries
        // below do not move up or down during the animation.
        if (t <= 0.0) return;
        const QFont font = ui::theme::font(ui::theme::TextRole::BodyMedium);
        const QRect box =
            rect().adjusted(kItemMargin + kItemPadding, 0, -(kItemMargin + kItemPadding), 0);
        QPainter p(this);
        p.setOpacity(t);
        p.setFont(font);
        p.setPen(ui::theme::kBody);
        p.drawText(box, Qt::AlignCenter,
                   QFontMetrics(font).elidedText(m_name, Qt::ElideRight, box.width()));
    }

private:
    QString m_name;
    SideBar* m_bar;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sideBarDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDivider); }
};

}  // namespace

// One entry, or the sign-out action drawn like one: icon and label on one
// line; the whole entry is clickable.
class SideBarItem : public QAbstractButton {
public:
    SideBarItem(const QString& label, const QString& glyph, SideBar* bar, QWidget* parent)
        : QAbstractButton(parent), m_bar(bar), m_glyph(glyph) {
        setText(label);
        setAccessibleName(label.trimmed());
        setCursor(Qt::PointingHandCursor);
        // Tab focus only: a mouse click does not move the focus here, so the focus outline appears
        // for keyboard users and not after a click.
        setFocusPolicy(Qt::TabFocus);
        // 2 * (4 + 8) + 24 = 48 px, which leaves exactly the icon's height inside margin and
        // padding.
        setFixedHeight(2 * (kItemMargin + kItemPadding) + kIconSize);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setCheckable(false);
    }

    void setSelected(bool selected) {
        // showControllerState() calls this for all entries on each change; only those whose state
        // flips are repainted.
        if (m_selected == selected) return;
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }
    // The entry it selects; -1 for an action.
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        const qreal t = m_bar->expansion();
        const QRect inner = rect().adjusted(kItemMargin, kItemMargin, -kItemMargin, -kItemMargin);
        const QRect content =
            inner.adjusted(kItemPadding, kItemPadding, -kItemPadding, -kItemPadding);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(ui::theme::kPrimary, 1));
            // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the straight
            // edges sharp under antialiasing.
            p.drawRoundedRect(QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        // QRect::center() rounds down for an even width, hence the + 1. In a 60 px item, inner
        // spans 4 to 55 with its centre at 29, so the icon starts at 29 + 1 - 12 = 18 and has 18
        // px free on both sides. Fully extended it starts at content.left(), which is 12.
        const qreal centred = inner.center().x() + 1 - kIconSize / 2.0;
        const int iconX = qRound(lerp(centred, content.left(), t));
        const QRect iconRect(iconX, content.top() + (content.height() - kIconSize) / 2, kIconSize,
                             kIconSize);
        p.setFont(ui::iconFont(kIconSize));
        p.setPen(m_selected ? ui::theme::kPrimary : kIdleIcon);
        // m_glyph is a name such as "logout" drawn as text, so it relies on the icon font to show
        // it as a single symbol.
        p.drawText(iconRect, Qt::AlignCenter, m_glyph);

        if (t <= 0.0) return;
        // QRect::right() is the last pixel inside the rectangle, so the label starts one further.
        // In a 200 px item the content spans 12 to 187 and the extended icon 12 to 35; the label
        // gets x = 36 and a width of 187 - 35 = 152.
        const QRect labelRect(iconRect.right() + 1, content.top(),
                              content.right() - iconRect.right(), content.height());
        // drawLabel() needs a real image to paint on, and an empty size would give a null one.
        if (labelRect.width() <= 0) return;
        drawLabel(p, labelRect, t);
    }

private:
    // One line; a label too long for the bar fades out at its end.
    void drawLabel(QPainter& p, const QRect& labelRect, qreal opacity) {
        const QFont font = ui::theme::font(ui::theme::TextRole::BodyMedium);
        const qreal dpr = devicePixelRatioF();
        // The text is painted on its own transparent image because the fade below erases pixels;
        // done directly on the widget it would also erase what is already painted there. The image
        // is sized in device pixels but used in logical ones: at a ratio of 2, a 152x24 label gets
        // 304x48 pixels.
        QImage line(labelRect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        line.setDevicePixelRatio(dpr);
        line.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is drawn onto the widget.
            QPainter lp(&line);
            lp.setFont(font);
            lp.setPen(m_selected ? ui::theme::kBody
                                 : ui::theme::textColor(ui::theme::TextRole::BodyMedium));
            lp.drawText(QRect(QPoint(0, 0), labelRect.size()), Qt::AlignVCenter | Qt::AlignLeft,
                        text());
            if (QFontMetrics(font).horizontalAdvance(text()) > labelRect.width()) {
                // For a label 152 px wide the fade runs from x = 128 to x = 152; text left of it
                // stays fully visible.
                QLinearGradient fade(labelRect.width() - kFadeWidth, 0, labelRect.width(), 0);
                fade.setColorAt(0, Qt::black);
                fade.setColorAt(1, Qt::transparent);
                // DestinationIn keeps the text already there and multiplies it by the alpha of the
                // fill. Only the gradient's alpha counts, so its black never shows.
                lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                lp.fillRect(
                    QRect(labelRect.width() - kFadeWidth, 0, kFadeWidth, labelRect.height()), fade);
            }
        }
        p.setOpacity(opacity);
        p.drawImage(labelRect.topLeft(), line);
        p.setOpacity(1.0);
    }

    SideBar* m_bar;
    QString m_glyph;
    bool m_selected = false;
    int m_index = -1;
};

// The collapse/extend arrow: no press, hover or focus highlight of its own.
class SideBarToggle : public QAbstractButton {
public:
    SideBarToggle(SideBar* bar, QWidget* parent) : QAbstractButton(parent), m_bar(bar) {
        setObjectName(QStringLiteral("sideBarToggle"));
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(2 * kTogglePadding + kToggleIconSize);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setExtendedGlyph(bool extended) {
        // Called before the width animation starts, so the arrow flips at once while the bar is
        // still moving.
        m_extended = extended;
        setAccessibleName(extended ? QStringLiteral("Collapse side bar")
                                   : QStringLiteral("Extend side bar"));
        update();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        const int box = kToggleIconSize + 2 * kTogglePadding;
        // The box is 20 + 2 * 14 = 48 px wide. Extended, it sits at the right end, at x = 152 in a
        // 200 px bar; collapsed, it is centred, at x = 6 in a 60 px bar.
        const int x = m_extended ? width() - box : (width() - box) / 2;
        QPainter p(this);
        p.setFont(ui::iconFont(kToggleIconSize));
        p.setPen(ui::theme::kBody);
        p.drawText(QRect(x + kTogglePadding, kTogglePadding, kToggleIconSize, kToggleIconSize),
                   Qt::AlignCenter,
                   m_extended ? QStringLiteral("arrow_back_ios_new")
                              : QStringLiteral("arrow_forward_ios"));
    }

private:
    SideBar* m_bar;
    bool m_extended = true;
};

SideBar::SideBar(SideBarController* controller, QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_animation(new QPropertyAnimation(this, "expansion", this)) {
    setObjectName(QStringLiteral("sideBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    m_header = new SideBarHeader(this);
    layout->addWidget(m_header);
    m_name = new SignedInName(m_controller->session().name, this, this);
    layout->addWidget(m_name);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sideBarEntries"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("sideBarEntryList"));
    auto* entries = new QVBoxLayout(list);
    m_entries = entries;
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(kEntrySpacing);
    // Entries the session may not open are not made at all, so neither a
    // click nor the keyboard reaches them.
    for (const int i : m_controller->openEntries()) {
        const auto& entry = sideBarEntries()[std::size_t(i)];
        auto* item = new SideBarItem(entry.label, entry.glyph, this, list);
        item->setObjectName(QStringLiteral("sideBarEntry%1").arg(i));
        item->setIndex(i);
        connect(item, &QAbstractButton::clicked, this, [this, i] { m_controller->selectIndex(i); });
        entries->addWidget(item);
        m_items.append(item);
    }
    entries->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("waitingChanges"));
    m_waiting->setWordWrap(true);
    m_waiting->setAlignment(Qt::AlignCenter);
    m_waiting->hide();
    layout->addWidget(m_waiting);

    m_signOut = new SideBarItem(QStringLiteral("  Sign out"), QStringLiteral("logout"), this, this);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(m_signOut, &QAbstractButton::clicked, m_controller, &SideBarController::signOut);
    layout->addWidget(m_signOut);

    layout->addWidget(new Divider(this));
    m_toggle = new SideBarToggle(this, this);
    connect(m_toggle, &QAbstractButton::clicked, this, &SideBar::onToggleClicked);
    layout->addWidget(m_toggle);

    m_shownExtended = m_controller->extended();
    setExpansion(m_shownExtended ? 1.0 : 0.0);
    connect(m_controller, &SideBarController::changed, this, &SideBar::showControllerState);
    connect(m_controller, &SideBarController::waitingChanged, this, &SideBar::showControllerState);
    showControllerState();
}

void SideBar::setExpansion(qreal expansion) {
    m_expansion = expansion;
    // The resize that follows is what the surroundings react to: MainScreen moves the content
    // along with the fixed bar, and Drawer places its own bar again.
    setFixedWidth(qRound(lerp(kCollapsedWidth, kExtendedWidth, expansion)));
    // Two close expansion values can round to the same width and cause no resize, yet the label
    // opacity differs, so the repaint is requested explicitly.
    for (auto* item : std::as_const(m_items)) item->update();
    m_signOut->update();
    // No member holds the name row, so it is found by its object name; renaming it there without
    // changing it here would silently drop this repaint.
    if (auto* name = findChild<QWidget*>(QStringLiteral("signedInName"))) name->update();
}

bool SideBar::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void SideBar::showControllerState() {
    const bool extended = m_controller->extended();
    for (auto* item : std::as_const(m_items)) {
        item->setSelected(item->index() == m_controller->selectedIndex());
        // Collapsed, the bar shows icons only: the name comes on hovering.
        item->setToolTip(extended ? QString() : item->accessibleName());
    }
    m_signOut->setToolTip(extended ? QString() : m_signOut->accessibleName());
    const QString waiting = m_controller->waitingText();
    m_waiting->setText(waiting);
    m_waiting->setAccessibleName(waiting);
    m_waiting->setVisible(!waiting.isEmpty());
    m_toggle->setExtendedGlyph(extended);
    if (extended == m_shownExtended) return;
    m_shownExtended = extended;
    m_animation->stop();
    m_animation->setStartValue(m_expansion);
    m_animation->setEndValue(extended ? 1.0 : 0.0);
    m_animation->start();
}

void SideBar::onToggleClicked() {
    // This guard covers clicks on this bar's arrow only. A toggle made elsewhere on the shared
    // controller can still reverse a running animation, which showControllerState() copes with.
    if (isAnimating()) return;  // one flip per animation
    m_controller->toggleExtended();
}

void SideBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kBackground); }

void SideBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

void SideBar::fitHeight() {
    // Every part but the entries' scroll area has a fixed height.
    const auto count = int(m_items.size());
    const int items = count * m_signOut->maximumHeight();
    const int fixed = layout()->contentsMargins().top() + m_signOut->maximumHeight() + 1 +
                      m_toggle->maximumHeight();
    const int header = m_header->maximumHeight() + m_name->maximumHeight();
    const int spaced = items + qMax(0, count - 1) * kEntrySpacing;
    const bool roomy = fixed + header + spaced <= height();
    m_header->setVisible(roomy);
    m_name->setVisible(roomy);
    m_entries->setSpacing(roomy || fixed + spaced <= height() ? kEntrySpacing : 0);
}

}  // namespace korvane::mainscreen
