#include "fonts.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace quillmoor {

QFont SansFont(qreal points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont TitleFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setPointSizeF(48);
    font.setBold(true);
    return font;
}

QString NoFontMessage() {
    // Fontconfig names a few families even where it finds no font at all: what counts is whether
    // the letters can be drawn.
    const QFontMetrics metrics(SansFont(8.25));
    const QString letters = QStringLiteral("Quillmoor");
    if (std::all_of(letters.begin(), letters.end(), [&](QChar c) { return metrics.inFont(c); }))
        return {};
    return QStringLiteral(
        "no font was found, so no text can be shown; install a font, such as Debian's package "
        "fonts-liberation (apt install fonts-liberation), or check FONTCONFIG_FILE");
}

}  // namespace quillmoor
