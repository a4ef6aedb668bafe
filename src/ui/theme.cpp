#include "ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "ui/icons.h"

namespace korvane::ui::theme {

namespace {

struct RoleStyle {
    int pixelSize;
    int weight;
    bool white;
};

RoleStyle styleOf(TextRole role) {
    switch (role) {
        case TextRole::DisplayLarge:
            return {57, QFont::Normal, false};
        case TextRole::DisplayMedium:
            return {45, QFont::Normal, false};
        case TextRole::DisplaySmall:
            return {36, QFont::Normal, false};
        case TextRole::HeadlineLarge:
            return {32, QFont::Normal, false};
        case TextRole::HeadlineMedium:
            return {28, QFont::Normal, false};
        case TextRole::HeadlineSmall:
            return {24, QFont::Normal, true};
        case TextRole::TitleLarge:
            return {22, QFont::Normal, true};
        case TextRole::TitleMedium:
            return {16, QFont::Medium, true};
        case TextRole::TitleSmall:
            return {14, QFont::Medium, true};
        case TextRole::BodyLarge:
            return {16, QFont::Normal, true};
        case TextRole::BodyMedium:
            return {14, QFont::Normal, true};
        case TextRole::BodySmall:
            return {12, QFont::Normal, false};
        case TextRole::LabelLarge:
            return {14, QFont::Medium, true};
        case TextRole::LabelMedium:
            return {12, QFont::Medium, true};
        case TextRole::LabelSmall:
            return {11, QFont::Medium, true};
    }
    return {14, QFont::Normal, true};
}

QString family() {
    const QString poppins = loadBundledFonts();
    return poppins.isEmpty() ? QStringLiteral("sans-serif") : poppins;
}

QPalette darkPalette() {
    QPalette p;
    const QColor disabledText = QColor::fromRgba(0x61FFFFFF);
    p.setColor(QPalette::Window, kScaffold);
    p.setColor(QPalette::WindowText, kBody);
    p.setColor(QPalette::Base, kCanvas);
    p.setColor(QPalette::AlternateBase, kScaffold.lighter(115));
    p.setColor(QPalette::Text, kBody);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(0x99FFFFFF));
    p.setColor(QPalette::Button, kCanvas);
    p.setColor(QPalette::ButtonText, kBody);
    p.setColor(QPalette::BrightText, kError);
    p.setColor(QPalette::ToolTipBase, kCanvas);
    p.setColor(QPalette::ToolTipText, kBody);
    p.setColor(QPalette::Highlight, kPrimary);
    p.setColor(QPalette::HighlightedText, QColor::fromRgba(0xFF000000));
    p.setColor(QPalette::Link, kPrimary);
    p.setColor(QPalette::Light, kCanvas.lighter(140));
    p.setColor(QPalette::Midlight, kCanvas.lighter(120));
    p.setColor(QPalette::Mid, kCanvas.darker(120));
    p.setColor(QPalette::Dark, kScaffold.darker(140));
    p.setColor(QPalette::Shadow, QColor::fromRgba(0xFF000000));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

// Only what a palette cannot say: pop-up surfaces on the canvas colour, raised
// buttons, underlined inputs and the password mask character (on every input:
// a rule on the echo mode misses an input whose mode is set after it was
// first styled, and the character shows only in password mode anyway).
const char* const kStyleSheet = R"(
QMenu, QComboBox QAbstractItemView, QDialog, QCalendarWidget QWidget { background-color: #2A2D3E; }
QPushButton {
    background-color: #90CAF9; color: #000000; border: none; border-radius: 4px;
    padding: 8px 16px; min-height: 20px;
}
QPushButton:hover { background-color: #A6D4FA; }
QPushButton:pressed { background-color: #7BB8EC; }
QPushButton:focus { border: 2px solid #FFFFFF; }
QPushButton:disabled { background-color: #3A3D4E; color: rgba(255,255,255,97); }
QPushButton[flat="true"] { background-color: transparent; color: #90CAF9; }
QPushButton[flat="true"]:hover { background-color: rgba(144,202,249,31); }
QPushButton[flat="true"]:pressed { background-color: rgba(144,202,249,61); }
QLineEdit {
    background-color: #2A2D3E; color: #FFFFFF; border: none;
    border-bottom: 1px solid rgba(255,255,255,179); padding: 8px 4px;
}
QLineEdit:focus { border-bottom: 2px solid #90CAF9; }
QLineEdit { lineedit-password-character: 8226; }
QToolTip { background-color: #2A2D3E; color: #FFFFFF; border: 1px solid #3A3D4E; }
)";

}  // namespace

QFont font(TextRole role) {
    const RoleStyle s = styleOf(role);
    QFont f(family());
    // Characters Poppins lacks (Chinese, Japanese, Korean) come from the
    // bundled fallback before any system font, which may have none of them.
    if (const QString cjk = cjkFallbackFamily(); !cjk.isEmpty()) f.setFamilies({f.family(), cjk});
    f.setPixelSize(s.pixelSize);
    f.setWeight(static_cast<QFont::Weight>(s.weight));
    return f;
}

QColor textColor(TextRole role) { return styleOf(role).white ? kBody : kDarkGrey; }

void applyTextRole(QWidget* widget, TextRole role) {
    widget->setFont(font(role));
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, textColor(role));
    p.setColor(QPalette::Text, textColor(role));
    widget->setPalette(p);
}

void apply(QApplication& app) {
    // The start applies the theme before the settings are read, the window
    // again when it is built: while nothing changed in between, a second
    // style would only polish every widget once more.
    static QPointer<QStyle> applied;
    const QString sheet = QString::fromLatin1(kStyleSheet);
    const QPalette palette = darkPalette();
    const QFont body = font(TextRole::BodyMedium);
    if (applied && app.style() == applied && app.styleSheet() == sheet &&
        QApplication::palette() == palette && QApplication::font() == body)
        return;
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(palette);
    app.setFont(body);
    app.setStyleSheet(sheet);
    applied = app.style();
}

QFont scaledFont(QFont font, qreal factor) {
    // The theme sets pixel sizes, where pointSizeF() reads -1.
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

}  // namespace korvane::ui::theme
