// The fairer yardstick for the game's start-up: a plain Qt window made the obvious way that shows
// what the title window shows, in the same places, fonts and window flags: the four texts as
// labels, the knight, the princess and the serpent as labels holding the picture files, and the
// speech bubble's lines painted on the window. It reports its first paint as the game does.
//
//   plain_window ASSETS_FOLDER
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "yardstick.h"

namespace {

class PlainWindow : public QWidget {
  public:
    PlainWindow() : QWidget(nullptr, quillmoor::bench::kTitleFlags) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawLine(144, 256, 144, 240);
        painter.drawLine(144, 240, 200, 240);
        painter.drawLine(200, 256, 200, 240);
        painter.drawLine(152, 256, 200, 256);
        painter.drawLine(136, 264, 144, 256);
        painter.drawLine(152, 256, 136, 264);
    }
};

QFont Font(const QStringList& families, qreal points, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void Text(QWidget* window, const QString& text, const QRect& place, const QFont& font,
          Qt::Alignment alignment) {
    auto* label = new QLabel(text, window);
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(alignment);
}

void Picture(QWidget* window, const QString& file, const QRect& place) {
    auto* label = new QLabel(window);
    label->setGeometry(place);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(file));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString assets = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QStringList sans = {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
    const QStringList serif = {QStringLiteral("Times New Roman"),
                               QStringLiteral("Liberation Serif")};

    PlainWindow window;
    window.setFont(Font(sans, 8.25, false));
    Text(&window, QStringLiteral("Quillmoor"), QRect(0, 0, 401, 81), Font(serif, 48, true),
         Qt::AlignHCenter | Qt::AlignTop);
    Text(&window, QStringLiteral("by Quill & Co."), QRect(192, 168, 209, 33), Font(sans, 18, false),
         Qt::AlignLeft | Qt::AlignTop);
    Text(&window, QStringLiteral("Help Me!"), QRect(144, 240, 57, 17), Font(sans, 8.25, true),
         Qt::AlignCenter);
    Text(&window, QStringLiteral("New Years 2001"), QRect(280, 376, 121, 17),
         Font(sans, 8.25, true), Qt::AlignHCenter | Qt::AlignTop);
    Picture(&window, assets + QStringLiteral("/title-knight.bmp"), QRect(32, 128, 73, 72));
    Picture(&window, assets + QStringLiteral("/tiles/30.bmp"), QRect(112, 272, 32, 32));
    // The serpent: seven pictures a row, two rows.
    const int serpent[2][7] = {{52, 18, 18, 18, 18, 18, 18}, {51, 48, 18, 49, 50, 48, 18}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 7; ++c) {
            Picture(&window, assets + QStringLiteral("/tiles/%1.bmp").arg(serpent[r][c]),
                    QRect(176 + 32 * c, 264 + 32 * r, 32, 32));
        }
    }
    return quillmoor::bench::ShowAndRun(window);
}
