#pragma once

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

namespace korvane::ui::theme {

// Colours shared by every screen (ARGB).
inline const QColor kScaffold = QColor::fromRgba(0xFF212332);
inline const QColor kCanvas = QColor::fromRgba(0xFF2A2D3E);
inline const QColor kBody = QColor::fromRgba(0xFFFFFFFF);
inline const QColor kError = QColor::fromRgba(0xFFF44336);
// Accent of the dark base (selected side-bar icon, focus, highlights).
inline const QColor kPrimary = QColor::fromRgba(0xFF90CAF9);
// The roles that keep the light default's colour: dark grey at 54 % black.
inline const QColor kDarkGrey = QColor::fromRgba(0x8A000000);

// The type scale. Every role is set in Poppins (when bundled), keeping its
// size and weight; most roles are white, the large display roles and small
// body text keep the light default's dark grey.
enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

QFont font(TextRole role);
QColor textColor(TextRole role);
// Gives a widget (typically a QLabel) the font and colour of a role.
void applyTextRole(QWidget* widget, TextRole role);

// `font` made `factor` times larger, whether it carries a pixel or a point size.
QFont scaledFont(QFont font, qreal factor);

// The application-wide theme: dark palette, body font, and the small style
// sheet for the few looks a palette cannot express. Applied by the start and
// by MyApp; applying it again while it is in force does nothing.
void apply(QApplication& app);

}  // namespace korvane::ui::theme
