// The fonts the windows ask for, each with a stand-in of the same letter widths, and whether the
// system can draw text at all.
#pragma once

#include <QFont>
#include <QString>

namespace quillmoor {

// "MS Sans Serif" at `points` (8.25 is every window's default text), regular or bold. Where that
// face is missing, Liberation Sans stands in: it has the same letter widths, so every text fits
// its label as the layouts were made for (the usual fallback, DejaVu Sans, is far wider).
QFont SansFont(qreal points, bool bold = false);
// "Times New Roman" 48 pt bold, the title's face; else Liberation Serif, of the same widths.
QFont TitleFont();

// Empty where the system has fonts to draw text with; else the sentence that says so and names the
// package that brings the game's own faces.
QString NoFontMessage();

}  // namespace quillmoor
