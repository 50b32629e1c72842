// The text log shows, copies and returns the game's running text exactly as one paragraph in a
// plain text box of the same size would, however it is held inside.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include <vector>

#include "log_view.h"
#include "log_view_accessible.h"
#include "plain_text_accessible.h"

// Failures show the text, not its bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.left(200).toStdString() << (text.size() > 200 ? "...\"" : "\"");
}
QT_END_NAMESPACE

namespace {

const QString kOpening =
    "Hurry the princess has been captured by evil monster people.  You, our bravest knight, have "
    "been selected to rescue the princess.";
const QString kLocked = "Narrator : This door is locked. You need a key.";
const QString kRobe = "Guy In Robe : You must hurry the princess is in great danger.";
const QString kMystic =
    "Mystic : Hey, your the knight!  You will need this to rescue the princess...It's a spell "
    "that, when used, will shoot rockets at your enemy.  But it can only be used once.";
const QString kLongWord = QString("Aaargh") + QString(400, u'h') + "!";

// The box as the main window has it.
void SetUp(QPlainTextEdit& box) {
    QFont font("MS Sans Serif");
    font.setPointSizeF(8.25);
    box.setFont(font);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.resize(425, 217);
    box.show();
    QApplication::processEvents();
}

// The text of every line on screen, top to bottom, over all blocks.
std::vector<QString> VisualLines(const QPlainTextEdit& box) {
    std::vector<QString> lines;
    const QTextDocument* doc = box.document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.push_back(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

// What a plain box of the same size shows for `text`, held as it is: one paragraph a line break.
std::vector<QString> ReferenceLines(const QString& text, QSize size = QSize(425, 217)) {
    QPlainTextEdit reference;
    SetUp(reference);
    reference.resize(size);
    QApplication::processEvents();
    reference.setPlainText(text);
    return VisualLines(reference);
}

QString Repeat(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A few kilobytes of what a game writes: the opening text, dialogue with its double spaces, a
// door pushed against for a while, a shout longer than a line.
std::vector<QString> GameMessages() {
    std::vector<QString> messages;
    for (int i = 0; i < 30; ++i)
        messages.push_back(kLocked);
    messages.push_back(kRobe);
    messages.push_back(kMystic);
    messages.push_back(kLongWord);
    for (int i = 0; i < 10; ++i)
        messages.push_back(kMystic);
    for (int i = 0; i < 30; ++i)
        messages.push_back(kLocked);
    return messages;
}

// The log with its ways in opened up to the test, and a count of the times it was asked for the
// selection as data: apart from copying, only a drag asks for that.
class OpenLog : public quillmoor::LogView {
  public:
    using LogView::canInsertFromMimeData;
    using LogView::insertFromMimeData;
    QMimeData* createMimeDataFromSelection() const override {
        ++asked;
        return LogView::createMimeDataFromSelection();
    }
    mutable int asked = 0;
};

// Runs the event loop until the log has settled: a long paste gone in whole and every edited
// line laid out again. It waits for that, however slow the machine; the deadline only keeps a
// log that never settles from hanging the run.
void Settle(quillmoor::LogView& log) {
    QApplication::processEvents();
    QDeadlineTimer deadline(60000);
    while (log.Settling() && !deadline.hasExpired())
        QApplication::processEvents();
    EXPECT_FALSE(log.Settling());
}

class LogViewTest : public testing::Test {
  protected:
    void SetUp() override { ::SetUp(log_); }

    // Fills the log the way the game does and returns the running text.
    QString Play(const std::vector<QString>& messages) {
        QString all = kOpening;
        log_.SetLog(kOpening);
        for (const QString& message : messages) {
            log_.AppendLog(message);
            all += message;
        }
        QApplication::processEvents();
        return all;
    }

    // Puts the caret on a running-text offset (at a cut: on the start of the stretch after it).
    // The log holds no line break of its own here, so every block border is one of the cuts.
    void PutCaret(int offset) {
        const QTextDocument* doc = log_.document();
        QTextBlock block = doc->firstBlock();
        while (offset >= block.length() - 1 && block.next().isValid()) {
            offset -= block.length() - 1;
            block = block.next();
        }
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + offset);
        log_.setTextCursor(cursor);
    }

    QString Copied(int from, int to) {
        PutCaret(from);
        const int anchor = log_.textCursor().position();
        PutCaret(to);
        QTextCursor cursor = log_.textCursor();
        const int position = cursor.position();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        log_.setTextCursor(cursor);
        log_.copy();
        return QApplication::clipboard()->text();
    }

    OpenLog log_;
};

TEST_F(LogViewTest, HoldsTheRunningTextAndWrapsItAsOneParagraph) {
    const struct {
        const char* name;
        std::vector<QString> messages;
    } cases[] = {
        {"door pushed", std::vector<QString>(200, kLocked)},
        {"game messages", GameMessages()},
        {"a word longer than many lines", {kLocked, Repeat(kLongWord, 5), kLocked, kLocked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString all = Play(c.messages);
        EXPECT_EQ(log_.Text(), all);
        EXPECT_GT(log_.document()->blockCount(), 3);  // it really is held in pieces
        EXPECT_EQ(VisualLines(log_), ReferenceLines(all));
    }
}

TEST_F(LogViewTest, SetLogReplacesTheWholeLogEvenALongOne) {
    Play(GameMessages());
    const QString big = Repeat(kOpening + kMystic, 40);  // past the size that goes in at once
    log_.SetLog(big);
    EXPECT_EQ(log_.Text(), big);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(big));
    log_.SetLog("");
    EXPECT_EQ(log_.Text(), "");
}

TEST_F(LogViewTest, CopyAcrossCutsHasNoLineBreak) {
    const QString all = Play(GameMessages());
    ASSERT_GT(log_.document()->blockCount(), 5);
    EXPECT_EQ(Copied(10, all.size() - 10), all.mid(10, all.size() - 20));
    EXPECT_EQ(Copied(0, all.size()), all);
}

TEST_F(LogViewTest, TypingAnywhereKeepsTheOneParagraphWrap) {
    const QString all = Play(GameMessages());
    const QTextBlock old = log_.document()->findBlockByNumber(3);
    ASSERT_TRUE(old.next().isValid());
    // Offsets in the running text: the middle of an old stretch, and the first character of the
    // stretch after it, where the line above may now take words in or give them away.
    const int middle = old.position() - old.blockNumber() + old.length() / 2;
    const int nextStart = old.next().position() - old.next().blockNumber();
    // The stretch under the line with the most room left, and the words at its start that, once
    // deleted, bring up a word short enough to go onto that line.
    int roomiest = 0;
    qreal most = -1;
    const QTextDocument* doc = log_.document();
    for (QTextBlock block = doc->firstBlock().next(); block.next().isValid();
         block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block.previous());
        const QTextLayout* layout = block.previous().layout();
        const QTextLine above = layout->lineAt(layout->lineCount() - 1);
        if (above.width() - above.naturalTextWidth() > most &&
            all.indexOf(" a ", block.position()) > 0) {
            most = above.width() - above.naturalTextWidth();
            roomiest = block.position() - block.blockNumber();
        }
    }
    const int shortWord = all.indexOf(" a ", roomiest) + 1;
    ASSERT_GT(shortWord, roomiest);
    const struct {
        const char* name;
        int at;
        QString keys;  // typed text; '\b' is Backspace, '\x7f' is Delete
        QString expected;
    } cases[] = {
        {"words typed in the middle", middle, "and then some more words ",
         all.left(middle) + "and then some more words " + all.mid(middle)},
        {"letters deleted", middle, "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b",
         all.left(middle - 20) + all.mid(middle)},
        {"Backspace at a stretch's start eats the character before it", nextStart, "\b",
         all.left(nextStart - 1) + all.mid(nextStart)},
        {"Delete at a stretch's start", nextStart, "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f",
         all.left(nextStart) + all.mid(nextStart + 8)},
        {"words deleted so the line above takes the next one in", roomiest,
         QString(shortWord - roomiest, u'\x7f'), all.left(roomiest) + all.mid(shortWord)},
        {"a long word typed", nextStart, Repeat("x", 150),
         all.left(nextStart) + Repeat("x", 150) + all.mid(nextStart)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Play(GameMessages());
        PutCaret(c.at);
        for (const QChar ch : c.keys) {
            if (ch == u'\b') {
                QTest::keyClick(&log_, Qt::Key_Backspace);
            } else if (ch == u'\x7f') {
                QTest::keyClick(&log_, Qt::Key_Delete);
            } else {
                QTest::keyClicks(&log_, QString(ch));
            }
        }
        Settle(log_);  // a long edit is laid out again over several turns of the event loop
        EXPECT_EQ(log_.Text(), c.expected);
        EXPECT_EQ(VisualLines(log_), ReferenceLines(c.expected));
        // The game goes on writing behind what the player typed.
        log_.AppendLog(kLocked);
        Settle(log_);
        EXPECT_EQ(log_.Text(), c.expected + kLocked);
        EXPECT_EQ(VisualLines(log_), ReferenceLines(c.expected + kLocked));
    }
}

TEST_F(LogViewTest, ArrowsStepOverCutsOneCharacterAtATime) {
    const QString all = Play(GameMessages());
    const QTextBlock second = log_.document()->findBlockByNumber(1);
    const int cut = second.position() - 1;  // running offset of the cut
    PutCaret(cut - 2);
    QTest::keyClick(&log_, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&log_, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&log_, Qt::Key_Right, Qt::ShiftModifier);
    log_.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), all.mid(cut - 2, 3));
    PutCaret(cut + 1);
    QTest::keyClick(&log_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&log_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&log_, Qt::Key_Left, Qt::ShiftModifier);
    log_.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), all.mid(cut - 2, 3));
}

TEST_F(LogViewTest, EnterTypedByThePlayerIsARealLineBreak) {
    const QString all = Play(GameMessages());
    const QTextBlock old = log_.document()->findBlockByNumber(2);
    const int at = old.position() - old.blockNumber() + 5;
    PutCaret(at);
    QTest::keyClick(&log_, Qt::Key_Return);
    log_.AppendLog(kLocked);
    Settle(log_);
    const QString expected = all.left(at) + "\n" + all.mid(at) + kLocked;
    EXPECT_EQ(log_.Text(), expected);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(expected));
    EXPECT_EQ(Copied(at - 3, at + 3), expected.mid(at - 3, 7));  // the break is one character
}

TEST_F(LogViewTest, ViewFollowsTheNewTextUnlessThePlayerScrolledUp) {
    Play(GameMessages());
    QScrollBar* bar = log_.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);

    // At the bottom: the end of the log stays in view, append after append.
    for (int i = 0; i < 40; ++i)
        log_.AppendLog(kLocked);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    QTextCursor end(log_.document());
    end.movePosition(QTextCursor::End);
    EXPECT_TRUE(log_.viewport()->rect().contains(log_.cursorRect(end)));

    // Scrolled up: the same line stays at the top while the log grows below, even with the
    // caret at the very end.
    log_.setTextCursor(end);
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const int value = bar->value();
    const int topAt = log_.cursorForPosition(QPoint(2, 2)).position();
    const QString top = log_.document()->findBlock(topAt).text();
    for (int i = 0; i < 40; ++i)
        log_.AppendLog(kLocked);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(log_.document()->findBlock(log_.cursorForPosition(QPoint(2, 2)).position()).text(),
              top);
}

// Collects what the box repaints.
class PaintProbe : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

// What the box's window holds on screen where the box is, text and scroll bar, and what a fresh
// paint of the box gives.
QImage Shown(QPlainTextEdit& box) {
    const QPoint at = box.mapTo(box.window(), QPoint(0, 0));
    return box.screen()
        ->grabWindow(box.window()->winId(), at.x(), at.y(), box.width(), box.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage Fresh(QPlainTextEdit& box) {
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(LogViewTest, AnAppendRepaintsOnlyTheLinesItChanged) {
    Play(GameMessages());
    PaintProbe probe;
    log_.viewport()->installEventFilter(&probe);
    const int line = log_.fontMetrics().lineSpacing();
    const int height = log_.viewport()->height();
    for (const QString& message : {kLocked, kRobe, kLocked, kMystic, kLongWord, kLocked, kLocked}) {
        probe.painted = QRegion();
        const int before = log_.verticalScrollBar()->value();
        log_.AppendLog(message);
        QApplication::processEvents();
        // The lines the view moved up to show, and the few lines of the stretch the message went
        // on; never the lines above, which the box moves on screen as they are.
        const int scrolled = log_.verticalScrollBar()->value() - before;
        EXPECT_GE(probe.painted.boundingRect().top(), height - (scrolled + 6) * line)
            << message.size() << " characters, " << scrolled << " lines more";
        EXPECT_EQ(Shown(log_), Fresh(log_));
    }

    // Scrolled up, an append below the view repaints nothing of it.
    log_.verticalScrollBar()->setValue(log_.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    probe.painted = QRegion();
    log_.AppendLog(kLocked);
    QApplication::processEvents();
    EXPECT_TRUE(probe.painted.isEmpty()) << probe.painted.boundingRect().top();
    EXPECT_EQ(Shown(log_), Fresh(log_));
}

// Each message's first word runs on from the last word of the log; where the two no longer fit
// the line they were on, the word moves down, and the line it left must be drawn again too.
TEST_F(LogViewTest, AWordThatMovesDownWithTheNextMessageLeavesNothingBehind) {
    const QString princess =
        "Princess : Thank you brave soldier for saving my life, you shall be made a General for "
        "you service to the kingdom.";
    const QString bridge =
        "Bridge Operator : You want across the bridge? Okay, let me just pull this lever.";
    const std::vector<QString> messages = {princess, bridge, princess, kLocked, princess, kRobe,
                                           bridge,   bridge, princess, kLocked, kLocked};
    int checked = 0;
    for (int width = 240; width <= 425; width += 5) {
        SCOPED_TRACE(width);
        log_.resize(width, 217);
        log_.SetLog(kOpening);
        QApplication::processEvents();
        for (const QString& message : messages) {
            log_.AppendLog(message);
            QApplication::processEvents();
            const QImage shown = Shown(log_);
            log_.viewport()->update();
            QApplication::processEvents();
            ASSERT_EQ(shown, Shown(log_)) << "after " << message.left(20).toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// The player reads back and returns to the end, in each of the ways a text box offers; from then
// on the view follows the new text again, as it did before.
TEST_F(LogViewTest, BackAtTheEndTheViewFollowsTheNewTextAgain) {
    QScrollBar* bar = log_.verticalScrollBar();
    const struct {
        const char* name;
        std::function<void()> back;
    } ways[] = {
        {"Ctrl+End", [&] { QTest::keyClick(&log_, Qt::Key_End, Qt::ControlModifier); }},
        {"the wheel",
         [&] {
             for (int i = 0; i < 1000 && bar->value() < bar->maximum(); ++i) {
                 const QPointF at(20, 20);
                 QWheelEvent wheel(at, log_.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(log_.viewport(), &wheel);
             }
         }},
        {"dragging the slider",
         [&] {
             QStyleOptionSlider option;
             option.initFrom(bar);
             option.orientation = Qt::Vertical;
             option.minimum = bar->minimum();
             option.maximum = bar->maximum();
             option.sliderPosition = option.sliderValue = bar->value();
             option.pageStep = bar->pageStep();
             option.singleStep = bar->singleStep();
             option.subControls = QStyle::SC_All;
             const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                               QStyle::SC_ScrollBarSlider, bar);
             QTest::mousePress(bar, Qt::LeftButton, {}, slider.center());
             QMouseEvent move(QEvent::MouseMove, QPointF(slider.center().x(), bar->height() + 50),
                              bar->mapToGlobal(QPointF(slider.center().x(), bar->height() + 50)),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(bar, &move);
             QTest::mouseRelease(bar, Qt::LeftButton, {},
                                 QPoint(slider.center().x(), bar->height() + 50));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Play(GameMessages());
        // Space held before a figure, then a click into the log and Ctrl+Home to read back.
        for (int i = 0; i < 20; ++i)
            log_.AppendLog(kRobe);
        QApplication::processEvents();
        QTest::mouseClick(log_.viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::keyClick(&log_, Qt::Key_Home, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(bar->value(), 0);
        way.back();
        QApplication::processEvents();
        QTextCursor end(log_.document());
        end.movePosition(QTextCursor::End);
        ASSERT_TRUE(log_.viewport()->rect().contains(log_.cursorRect(end)));
        for (int i = 0; i < 20; ++i)
            log_.AppendLog(kRobe);
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
        end.movePosition(QTextCursor::End);
        EXPECT_TRUE(log_.viewport()->rect().contains(log_.cursorRect(end)));
        const QImage shown = Shown(log_);
        log_.viewport()->update();
        QApplication::processEvents();
        EXPECT_EQ(shown, Shown(log_));
    }
}

// A click in the scroll bar's trough below the slider shows the next screen of the log.
TEST_F(LogViewTest, AClickInTheTroughPagesByAScreen) {
    Play(GameMessages());
    QScrollBar* bar = log_.verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    const int lines = log_.viewport()->height() / log_.fontMetrics().lineSpacing();
    ASSERT_GT(bar->maximum(), 3 * lines);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() * 3 / 4));
    QApplication::processEvents();
    EXPECT_GE(bar->value(), lines - 1);
    EXPECT_LE(bar->value(), lines + 1);
}

// What a screen reader is told of the log: the changes told, applied in order, give the log's
// running text, and the accessible interface answers in offsets of that text, through appends,
// old lines dropped, typing across cuts, a line break, a long paste and a new text.
TEST_F(LogViewTest, AScreenReaderIsToldTheRunningTextAsItChanges) {
    log_.SetKeepAtLeast(4000);
    const QString all = Play(GameMessages());
    QString heard = log_.Text();
    const QMetaObject::Connection listening =
        QObject::connect(&log_, &quillmoor::LogView::RunningTextChanged,
                         [&](int offset, const QString& removed, const QString& added) {
                             heard.remove(offset, removed.size());
                             heard.insert(offset, added);
                         });
    QAccessibleInterface* face = quillmoor::NewLogViewAccessible(&log_);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(face);
    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_NE(text, nullptr);
    // What a screen reader reads when the log gets the focus, the line at the caret, is the
    // newest line shown, not the whole log from its oldest line.
    {
        int from = 0;
        int to = 0;
        EXPECT_EQ(text->cursorPosition(), log_.Text().size());
        EXPECT_EQ(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &from, &to),
                  VisualLines(log_).back());
    }

    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        Settle(log_);
        const QString now = log_.Text();
        EXPECT_EQ(heard, now);
        EXPECT_EQ(text->characterCount(), now.size());
        EXPECT_EQ(face->text(QAccessible::Value), now);
        for (const int at : {0, 1, int(now.size()) / 3, int(now.size()) - 60}) {
            EXPECT_EQ(text->text(at, at + 50), now.mid(at, 50)) << at;
            text->setCursorPosition(at);
            EXPECT_EQ(text->cursorPosition(), at);
            EXPECT_EQ(log_.Offset(log_.textCursor().position()), at);
        }
    };
    for (int i = 0; i < 150; ++i)  // past the size kept, so old lines go
        log_.AppendLog(i % 7 ? kLocked : kMystic);
    check("appended and dropped");
    ASSERT_LT(log_.Text().size(), all.size() + 150 * kLocked.size());

    // A line is a line as shown; words and sentences are the toolkit's, found near the offset.
    {
        const QString now = log_.Text();
        const std::vector<QString> lines = VisualLines(log_);
        const int at = static_cast<int>(now.size()) / 2;
        int start = 0;
        size_t line = 0;
        while (start + lines[line].size() <= at)
            start += static_cast<int>(lines[line++].size());
        int from = 0;
        int to = 0;
        EXPECT_EQ(text->textAtOffset(at, QAccessible::LineBoundary, &from, &to), lines[line]);
        EXPECT_EQ(from, start);
        EXPECT_EQ(text->textBeforeOffset(at, QAccessible::LineBoundary, &from, &to),
                  lines[line - 1]);
        EXPECT_EQ(text->textAfterOffset(at, QAccessible::LineBoundary, &from, &to),
                  lines[line + 1]);
        const quillmoor::PlainTextAccessible whole(
            now);  // the toolkit's own answers, from the whole text
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary}) {
            for (const int offset : {0, 7, at, int(now.size()) - 3}) {
                int wantFrom = 0;
                int wantTo = 0;
                SCOPED_TRACE(offset);
                EXPECT_EQ(text->textAtOffset(offset, type, &from, &to),
                          whole.textAtOffset(offset, type, &wantFrom, &wantTo));
                EXPECT_EQ(std::pair(from, to), std::pair(wantFrom, wantTo));
                EXPECT_EQ(text->textBeforeOffset(offset, type, &from, &to),
                          whole.textBeforeOffset(offset, type, &wantFrom, &wantTo));
                EXPECT_EQ(text->textAfterOffset(offset, type, &from, &to),
                          whole.textAfterOffset(offset, type, &wantFrom, &wantTo));
                EXPECT_EQ(std::pair(from, to), std::pair(wantFrom, wantTo));
            }
        }
    }

    // Typed across a cut: the caret on a stretch's start, Backspace, words, Enter, and a
    // selection over several stretches deleted.
    QTextCursor caret(log_.document()->findBlockByNumber(3));
    log_.setTextCursor(caret);
    QTest::keyClick(&log_, Qt::Key_Backspace);
    QTest::keyClicks(&log_, "sir knight ");
    QTest::keyClick(&log_, Qt::Key_Return);
    check("typed");
    caret.setPosition(log_.document()->findBlockByNumber(2).position() + 3);
    caret.setPosition(log_.document()->findBlockByNumber(6).position() + 5,
                      QTextCursor::KeepAnchor);
    log_.setTextCursor(caret);
    QTest::keyClick(&log_, Qt::Key_Delete);
    check("a selection over stretches deleted");

    auto* paste = new QMimeData;
    paste->setText(Repeat(kRobe + "\n", 60));
    log_.insertFromMimeData(paste);
    delete paste;
    log_.AppendLog(kLocked);
    check("pasted");

    log_.SetLog(kOpening);
    check("set anew");
    QObject::disconnect(listening);
    QAccessible::deleteAccessibleInterface(id);
}

TEST_F(LogViewTest, AppendsStayCheapHoweverLongTheLog) {
    log_.SetLog(kOpening);
    int longest = 0;
    while (log_.document()->characterCount() < 100 * 1024) {
        log_.AppendLog(kLocked);
        longest = std::max(longest, log_.document()->lastBlock().length());
    }
    // The part laid out again on each append is the last block: a few lines, never the log.
    EXPECT_LT(longest, 1000);
    EXPECT_GT(log_.document()->blockCount(), 100);
}

TEST_F(LogViewTest, ANewWidthWrapsTheLogAnew) {
    const QString all = Play(GameMessages());
    log_.resize(300, 217);
    QApplication::processEvents();
    EXPECT_EQ(log_.Text(), all);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(all, QSize(300, 217)));
    log_.AppendLog(kLocked);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(all + kLocked, QSize(300, 217)));
}

// The lines a box shows at its end: the last `count` of `lines`.
std::vector<QString> Last(const std::vector<QString>& lines, size_t count) {
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

TEST_F(LogViewTest, ALongLogDropsItsOldestLinesWholeAndShowsTheRestAsBefore) {
    const qsizetype keep = 3000;
    log_.SetKeepAtLeast(keep);
    QString all = kOpening;
    log_.SetLog(kOpening);
    std::vector<QString> messages = GameMessages();
    messages.insert(messages.end(), 200, kLocked);
    qsizetype shortest = -1;
    for (const QString& message : messages) {
        log_.AppendLog(message);
        all += message;
        const qsizetype held = log_.Text().size();
        if (all.size() > keep) shortest = shortest < 0 ? held : std::min(shortest, held);
        ASSERT_LE(held, keep + keep / 4 + message.size());
    }
    QApplication::processEvents();
    EXPECT_GE(shortest, keep);  // never less than the newest `keep` characters
    // What stays is the newest text, beginning at the start of a line the whole log showed, and
    // it shows as those last lines did.
    const QString held = log_.Text();
    ASSERT_TRUE(all.endsWith(held));
    const std::vector<QString> lines = VisualLines(log_);
    EXPECT_EQ(lines, Last(ReferenceLines(all), lines.size()));
    EXPECT_EQ(lines, ReferenceLines(held));
    // The view still follows the new text.
    EXPECT_EQ(log_.verticalScrollBar()->value(), log_.verticalScrollBar()->maximum());
    EXPECT_EQ(Copied(0, held.size()), held);

    // A line break the player typed survives until its line is the oldest; a long text set at
    // once keeps its end.
    PutCaret(held.size() - 10);
    QTest::keyClick(&log_, Qt::Key_Return);
    for (int i = 0; i < 20; ++i)
        log_.AppendLog(kLocked);
    const QString typed = held.left(held.size() - 10) + "\n" + held.right(10) + Repeat(kLocked, 20);
    EXPECT_TRUE(typed.endsWith(log_.Text()));
    EXPECT_TRUE(log_.Text().contains(u'\n'));
    const QString big = Repeat(kMystic, 100);
    log_.SetLog(big);
    EXPECT_TRUE(big.endsWith(log_.Text()));
    EXPECT_GE(log_.Text().size(), keep);
    EXPECT_EQ(VisualLines(log_), Last(ReferenceLines(big), VisualLines(log_).size()));
}

// What may be on the clipboard when the player pastes, and what the log then gains.
struct Clip {
    const char* name;
    std::function<QMimeData*()> make;  // nullptr: the clipboard is cleared
    QString gained;
};

std::vector<Clip> Clips() {
    const QString big = Repeat(kLocked + " ", 1000000 / (kLocked.size() + 1) + 1).left(1000000);
    // Long enough to go in piece by piece, with line breaks and words longer than a line
    // falling on either side of where the pieces meet.
    QString pieces;
    for (int i = 0; pieces.size() < 9000; ++i)
        pieces += (i % 3 ? kMystic : kLongWord.left(150 + 37 * (i % 7))) + (i % 4 ? " " : "\n");
    auto text = [](const QString& t) {
        return [t] {
            auto* data = new QMimeData;
            data->setText(t);
            return data;
        };
    };
    return {
        {"nothing at all", nullptr, ""},
        {"data with no format", [] { return new QMimeData; }, ""},
        {"empty text", text(""), ""},
        {"one character", text("x"), "x"},
        {"line breaks", text("one\ntwo\r\nthree\rfour"), "one\ntwo\nthree\nfour"},
        {"a megabyte", text(big), big},
        {"a megabyte in one word", text(QString(1000000, u'k')), QString(1000000, u'k')},
        {"pieces of words, long words and lines", text(pieces), pieces},
        {"rich text only",
         [] {
             auto* data = new QMimeData;
             data->setHtml("<p><b>Bold</b> knight</p>");
             return data;
         },
         "Bold knight"},
        {"rich text with its plain text",
         [] {
             auto* data = new QMimeData;
             data->setHtml("<i>ignored</i>");
             data->setText("plain");
             return data;
         },
         "plain"},
        {"an image only",
         [] {
             auto* data = new QMimeData;
             data->setImageData(QImage(8, 8, QImage::Format_RGB32));
             return data;
         },
         ""},
    };
}

void SetClipboard(const Clip& clip, QClipboard::Mode mode) {
    if (clip.make) {
        QApplication::clipboard()->setMimeData(clip.make(), mode);
    } else {
        QApplication::clipboard()->clear(mode);
    }
}

TEST_F(LogViewTest, PastingWhateverIsOnTheClipboardInsertsItsTextOrNothing) {
    const struct {
        const char* name;
        std::function<void(OpenLog&)> paste;
    } ways[] = {
        {"Ctrl+V", [](OpenLog& log) { QTest::keyClick(&log, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert",
         [](OpenLog& log) { QTest::keyClick(&log, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"middle click",
         [](OpenLog& log) {
             QTest::mouseClick(log.viewport(), Qt::MiddleButton, {}, log.cursorRect().center());
         }},
    };
    for (const Clip& clip : Clips()) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(clip.name) + ", " + way.name);
            const QString all = Play(GameMessages());
            const bool middle = std::string(way.name) == "middle click";
            if (middle && !QApplication::clipboard()->supportsSelection()) continue;
            SetClipboard(clip, middle ? QClipboard::Selection : QClipboard::Clipboard);
            const int at = all.size() / 2;
            PutCaret(at);
            way.paste(log_);
            Settle(log_);
            const QString expected = all.left(at) + clip.gained + all.mid(at);
            ASSERT_EQ(log_.Text(), expected);
            // The game writes on behind it, in the same short stretches.
            log_.AppendLog(kLocked);
            Settle(log_);
            EXPECT_EQ(log_.Text(), expected + kLocked);
            int longest = 0;
            for (QTextBlock b = log_.document()->firstBlock(); b.isValid(); b = b.next())
                longest = std::max(longest, b.length());
            EXPECT_LT(longest, 1000);
            if (clip.gained.size() < 20000) {
                EXPECT_EQ(VisualLines(log_), ReferenceLines(expected + kLocked));
            }
        }
    }
}

TEST_F(LogViewTest, DroppedOrHandedDataInsertsItsTextOrNothing) {
    log_.SetKeepAtLeast(4 << 20);  // two megabytes go in here; none of the old text is dropped
    EXPECT_FALSE(log_.canInsertFromMimeData(nullptr));
    log_.insertFromMimeData(nullptr);
    for (const Clip& clip : Clips()) {
        SCOPED_TRACE(clip.name);
        const QString all = Play(GameMessages());
        std::unique_ptr<QMimeData> data(clip.make ? clip.make() : new QMimeData);
        // A drag is welcome by what it offers alone, before its data is fetched.
        EXPECT_EQ(log_.canInsertFromMimeData(data.get()), data->hasText() || data->hasHtml());

        // Handed over directly, at the caret.
        PutCaret(5);
        log_.insertFromMimeData(data.get());
        Settle(log_);
        ASSERT_EQ(log_.Text(), all.left(5) + clip.gained + all.mid(5));

        // Dropped onto the start of the log from another program.
        const QString before = log_.Text();
        log_.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        const QPoint start = log_.cursorRect(QTextCursor(log_.document())).center();
        QDragEnterEvent enter(start, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(log_.viewport(), &enter);
        QDragMoveEvent move(start, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(log_.viewport(), &move);
        QDropEvent drop(start, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(log_.viewport(), &drop);
        Settle(log_);
        EXPECT_EQ(log_.Text(), clip.gained + before);
        if (clip.gained.size() < 20000) {
            EXPECT_EQ(VisualLines(log_), ReferenceLines(log_.Text()));
        }
    }
}

// A long paste goes in a slice at a time: the event that pasted it returns at once, and the game's
// messages that come meanwhile follow the pasted text.
TEST_F(LogViewTest, ALongPasteGoesInWhileTheGameGoesOn) {
    const QString all = Play(GameMessages());
    const QString big = QString(1000000, u'k');
    QApplication::clipboard()->setText(big);
    QTest::keyClick(&log_, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&log_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(log_.Inserting());
    log_.AppendLog(kLocked);
    // A second paste while the first goes in is left out.
    QTest::keyClick(&log_, Qt::Key_V, Qt::ControlModifier);
    Settle(log_);
    EXPECT_EQ(log_.Text(), all + big + kLocked);
}

// A letter typed inside a word far longer than the box moves every later line of that word on:
// the lines after it are laid out again over the next turns of the event loop, and then wrap as
// the one running text does.
TEST_F(LogViewTest, TypingInsideAHugeWordLaysItsLinesOutLater) {
    const QString word(200000, u'k');
    const QString all = Play({kLocked, word, kLocked});
    PutCaret(kOpening.size() + kLocked.size() + 100);
    QTest::keyClick(&log_, Qt::Key_A);
    EXPECT_TRUE(log_.Settling());
    log_.AppendLog(kMystic);  // the game goes on meanwhile
    Settle(log_);
    QString expected = all + kMystic;
    expected.insert(kOpening.size() + kLocked.size() + 100, u'a');
    EXPECT_EQ(log_.Text(), expected);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(expected));

    // While those lines are still laid out, the player types again further up, where the lines
    // settle at once: the lines of the word still waiting are laid out all the same.
    PutCaret(kOpening.size() + kLocked.size() + 100);
    QTest::keyClick(&log_, Qt::Key_A);
    ASSERT_TRUE(log_.Settling());
    PutCaret(10);
    QTest::keyClick(&log_, Qt::Key_B);
    Settle(log_);
    expected.insert(kOpening.size() + kLocked.size() + 100, u'a');
    expected.insert(10, u'b');
    EXPECT_EQ(log_.Text(), expected);
    EXPECT_EQ(VisualLines(log_), ReferenceLines(expected));
}

// What is longer than the log keeps is left out whole, however it comes.
TEST_F(LogViewTest, TextLongerThanTheLogKeepsIsLeftOut) {
    log_.SetKeepAtLeast(1000);
    const QString all = Play({kLocked});
    std::unique_ptr<QMimeData> data(new QMimeData);
    data->setText(QString(1001, u'k'));
    log_.insertFromMimeData(data.get());
    QApplication::clipboard()->setMimeData(new QMimeData);
    QApplication::clipboard()->setText(QString(1001, u'q'));
    QTest::keyClick(&log_, Qt::Key_V, Qt::ControlModifier);
    const QPoint start = log_.cursorRect(QTextCursor(log_.document())).center();
    QDropEvent drop(start, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(log_.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    Settle(log_);
    EXPECT_EQ(log_.Text(), all);
    data->setText(QString(1000, u'k'));  // as much as it keeps goes in
    log_.insertFromMimeData(data.get());
    Settle(log_);
    EXPECT_EQ(log_.Text(), all + QString(1000, u'k'));
}

// A fetcher whose answers the test gives by hand, later, as a slow program would.
class HandFetcher : public quillmoor::TextFetcher {
  public:
    struct Asked {
        quillmoor::TextFrom from;
        qsizetype max;
        std::function<void(const quillmoor::FetchedText&)> done;
        std::shared_ptr<bool> given_up;
    };
    std::unique_ptr<quillmoor::TextFetch> Start(
        quillmoor::TextFrom from, qsizetype max, QObject*,
        std::function<void(const quillmoor::FetchedText&)> done) override {
        auto given_up = std::make_shared<bool>(false);
        asked->push_back({from, max, std::move(done), given_up});
        struct Fetch : quillmoor::TextFetch {
            std::shared_ptr<bool> flag;
            ~Fetch() override { *flag = true; }
        };
        auto fetch = std::make_unique<Fetch>();
        fetch->flag = given_up;
        return fetch;
    }
    std::shared_ptr<std::vector<Asked>> asked = std::make_shared<std::vector<Asked>>();
};

// With a fetcher, no way of pasting waits for the clipboard: each asks the fetcher and returns;
// what comes back goes in at the caret, and an answer that never came or came too long changes
// nothing.
TEST_F(LogViewTest, PastesAskTheFetcherAndTakeItsAnswerLater) {
    using quillmoor::FetchedText;
    using quillmoor::TextFrom;
    auto fetcher = std::make_unique<HandFetcher>();
    const auto asked = fetcher->asked;
    log_.SetTextFetcher(std::move(fetcher));
    const QString all = Play({kLocked, kMystic});
    QApplication::clipboard()->setText("from the toolkit");  // never read

    QTest::keyClick(&log_, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&log_, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(asked->size(), 1u);
    EXPECT_EQ(asked->back().from, TextFrom::Clipboard);
    EXPECT_EQ(asked->back().max, log_.KeepAtLeast());
    log_.AppendLog(kLocked);  // the game goes on while the other program thinks
    asked->back().done({FetchedText::Outcome::Text, "pasted"});
    Settle(log_);
    // The caret was at the end, and so moved on with the game's message.
    const QString expected = all + kLocked + "pasted";
    EXPECT_EQ(log_.Text(), expected);

    // Shift+Insert asks again; a newer paste gives up the one still waiting.
    QTest::keyClick(&log_, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(&log_, Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(asked->size(), 3u);
    EXPECT_TRUE(*(*asked)[1].given_up);
    EXPECT_FALSE(*(*asked)[2].given_up);
    for (const auto outcome : {FetchedText::Outcome::NoAnswer, FetchedText::Outcome::TooLong,
                               FetchedText::Outcome::Nothing}) {
        asked->back().done({outcome, {}});
        Settle(log_);
        EXPECT_EQ(log_.Text(), expected);
    }

    // The middle button asks for the primary selection, and the text goes where it was let go.
    QTextCursor first(log_.document());
    log_.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    QTest::mouseClick(log_.viewport(), Qt::MiddleButton, {}, log_.cursorRect(first).center());
    ASSERT_EQ(asked->size(), 4u);
    EXPECT_EQ(asked->back().from, TextFrom::Selection);
    asked->back().done({FetchedText::Outcome::Text, "middle "});
    Settle(log_);
    EXPECT_EQ(log_.Text(), "middle " + expected);
}

// Presses on the selected text and leaves the log with the button held, quickly or slowly, the
// way a player flicks the mouse. A drag would wait for a release that already came (under X it
// never ends): a watchdog ends any drag that runs, and the test fails on it.
TEST_F(LogViewTest, PressingOnTheSelectionNeverStartsADrag) {
    const QString all = Play(GameMessages());
    for (const int pause : {0, 20, 150}) {
        SCOPED_TRACE(pause);
        log_.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        QTextCursor select(log_.document());
        select.setPosition(2);
        select.setPosition(60, QTextCursor::KeepAnchor);
        log_.setTextCursor(select);
        QTextCursor inside(log_.document());
        inside.setPosition(20);
        const QPoint press = log_.cursorRect(inside).center();
        const QPoint outside = press + QPoint(0, log_.height() + 40);
        log_.asked = 0;
        bool dragged = false;
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() > 0) {
                dragged = true;
                QDrag::cancel();
            }
        });
        watchdog.start(50);
        QTest::mousePress(log_.viewport(), Qt::LeftButton, {}, press);
        QTest::mouseMove(log_.viewport(), press + QPoint(30, 5), pause);
        QTest::mouseMove(log_.viewport(), outside, pause);
        QTest::mouseRelease(log_.viewport(), Qt::LeftButton, {}, outside);
        QTest::qWait(60);
        watchdog.stop();
        EXPECT_FALSE(dragged);
        EXPECT_EQ(log_.asked, 0);
        EXPECT_EQ(log_.Text(), all);
        // The press began a new selection where it was; the keys go on working.
        QTest::keyClick(&log_, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&log_, "!");
        EXPECT_EQ(log_.Text(), all + "!");
        Play(GameMessages());
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A steady caret: a blink between two looks at the screen is no difference of the log's.
    QApplication::setCursorFlashTime(0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
