#include "log_view.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "log_blocks.h"

namespace quillmoor {

using namespace blocks;

namespace {

// A stretch is cut once it has grown past kMaxLines lines, into pieces of about kPieceLines, so
// an append never lays out more than a handful of lines.
constexpr int kPieceLines = 2;
constexpr int kMaxLines = 4;
// Cuts at a line that begins after a space: the glyphs on either side are shaped apart anyway.
// A line that begins inside a word (a word longer than the box) is cut only when nothing else is
// near.
bool BeginsAfterSpace(const QString& text, int at) {
    return at > 0 && (text.at(at - 1) == u' ' || text.at(at - 1) == u'\t');
}

}  // namespace

// The text box's own layout repaints the whole box whenever a paragraph gets a line more, which
// the game's messages do every line or so. While the log appends, this one holds those repaints
// back; the log then repaints the lines from its last line as it was before the append, once the
// view is where it ends up. The lines above stay as they are, or move with the view, which the box
// copies on screen.
class LogLayout : public QPlainTextDocumentLayout {
  public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // What changed while held: nothing (-1), the text from a position on, or all of it.
    struct Change {
        bool all = false;
        int from = -1;
    };

    void Hold() {
        held_ = true;
        change_ = Change();
    }
    Change Release() {
        held_ = false;
        return change_;
    }

  protected:
    void documentChanged(int from, int removed, int added) override {
        if (!held_) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        // Text goes in at the end alone, where cuts of ours may go in too; old lines dropped from
        // the front move all the others.
        if (from == 0 && removed > 0) change_.all = true;
        change_.from = change_.from < 0 ? from : std::min(change_.from, from);
        const QSizeF size = documentSize();
        {
            const QSignalBlocker quiet(this);
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        }
        if (documentSize() != size) emit documentSizeChanged(documentSize());
    }

  private:
    bool held_ = false;
    Change change_;
};

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    layout_ = new LogLayout(doc);
    doc->setDocumentLayout(layout_);
    doc->setDefaultFont(font());
    setDocument(doc);
    layout_->setPaintDevice(viewport());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the wrap width never changes when the log outgrows the box.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    // A log takes no tab characters; Tab moves on to the next control, as in the game's windows.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &LogView::OnContentsChange);
}

void LogView::AppendLog(const QString& text) {
    FlushEdits();
    CheckWrap();
    Guard guard(internal_);
    const bool follow = AtBottom();
    const QTextCursor top = TopMark();
    // The message's first word runs on from the log's last word, and the two may no longer fit
    // the last line: then the word moves down, and the line it left must be drawn again. So the
    // repaint begins at the log's last line as it was, wherever the message itself begins.
    const QTextBlock last = document()->lastBlock();
    const QTextLayout* laid = Laid(last);
    const QTextCursor lastLine =
        MarkAt(document(),
               last.position() +
                   (laid->lineCount() > 0 ? laid->lineAt(laid->lineCount() - 1).textStart() : 0));
    layout_->Hold();
    InsertAtEnd(text);
    if (follow) {
        ScrollToLine(verticalScrollBar()->maximum());
    } else {
        ShowAtTop(top);
    }
    const LogLayout::Change change = layout_->Release();
    if (change.all) {
        viewport()->update();
    } else if (change.from >= 0) {
        viewport()->update(LinesFrom(std::min(change.from, lastLine.position())));
    }
}

// The part of the view from the top of the shown line that holds `position` down.
QRect LogView::LinesFrom(int position) {
    const QTextBlock block = document()->findBlock(position);
    const QTextLine line = Laid(block)->lineForTextPosition(position - block.position());
    const qreal top = blockBoundingGeometry(block).translated(contentOffset()).top() +
                      (line.isValid() ? line.y() : 0);
    const QRect view = viewport()->rect();
    return QRect(0, static_cast<int>(std::floor(top)), view.width(), view.height())
        .intersected(view);
}

void LogView::SetLog(const QString& text) {
    CheckWrap();
    incoming_.reset();
    reflowAt_ = QTextCursor();
    {
        Guard guard(internal_);
        edited_ = false;
        const QString old = Telling() ? Text() : QString();
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        SetBits(document()->firstBlock(), false, false);
        TellRemoved(0, old);
        InsertAtEnd(text);
    }
    ScrollToLine(verticalScrollBar()->maximum());
}

void LogView::SetKeepAtLeast(qsizetype characters) {
    keep_ = std::max<qsizetype>(characters, 1);
    DropOldest();
}

QString LogView::Text() const {
    QString out;
    out.reserve(document()->characterCount());
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        out += block.text();
        if (block.next().isValid() && !JoinsNext(block)) out += u'\n';
    }
    return out;
}

// Makes the table right up to block `number` and returns that block.
QTextBlock LogView::StartsUpTo(int number) const {
    const QTextDocument* doc = document();
    if (number < startsValid_) return doc->findBlockByNumber(number);
    starts_.resize(static_cast<size_t>(doc->blockCount()));
    int i = std::max(startsValid_ - 1, 0);
    QTextBlock block = doc->findBlockByNumber(i);
    if (startsValid_ == 0) starts_[0] = 0;
    for (; i < number && block.next().isValid(); ++i) {
        // A cut of ours is nothing in the running text; a line break of the log is one "\n".
        starts_[i + 1] = starts_[i] + block.length() - 1 + (JoinsNext(block) ? 0 : 1);
        block = block.next();
    }
    startsValid_ = i + 1;
    return block;
}

int LogView::Offset(int position) const {
    position = std::clamp(position, 0, document()->characterCount() - 1);
    const QTextBlock block = document()->findBlock(position);
    StartsUpTo(block.blockNumber());
    return starts_[block.blockNumber()] + position - block.position();
}

int LogView::Length() const {
    const QTextBlock last = StartsUpTo(document()->blockCount() - 1);
    return starts_[last.blockNumber()] + last.length() - 1;
}

int LogView::Position(int offset) const {
    const QTextBlock last = StartsUpTo(document()->blockCount() - 1);
    const auto begin = starts_.begin();
    const auto end = begin + last.blockNumber() + 1;
    const int number =
        std::max(static_cast<int>(std::upper_bound(begin, end, offset) - begin) - 1, 0);
    const QTextBlock block = document()->findBlockByNumber(number);
    return block.position() + std::clamp(offset - starts_[number], 0, block.length() - 1);
}

QString LogView::TextBetween(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, Length());
    QString out;
    if (to <= from) return out;
    const int wanted = to - from;
    out.reserve(wanted);
    const int position = Position(from);
    QTextBlock block = document()->findBlock(position);
    int at = position - block.position();
    while (block.isValid() && out.size() < wanted) {
        out += QStringView(block.text()).mid(at);
        if (block.next().isValid() && !JoinsNext(block)) out += u'\n';
        block = block.next();
        at = 0;
    }
    out.truncate(wanted);
    return out;
}

// Changes are worked out only for a listener; the accessible interface listens only while
// assistive technology does, so with nobody listening the log does none of this work.
bool LogView::Telling() const {
    static const QMetaMethod changed = QMetaMethod::fromSignal(&LogView::RunningTextChanged);
    return isSignalConnected(changed);
}

// Text went in between the document positions `from` and `to`, its breaks already marked.
void LogView::TellInserted(int from, int to) {
    if (!Telling()) {
        toldLength_ = -1;
        return;
    }
    const int offset = Offset(from);
    const QString added = TextBetween(offset, Offset(to));
    if (!added.isEmpty()) emit RunningTextChanged(offset, QString(), added);
    toldLength_ = Length();
}

void LogView::TellRemoved(int offset, const QString& removed) {
    if (!Telling()) {
        toldLength_ = -1;
        return;
    }
    if (!removed.isEmpty()) emit RunningTextChanged(offset, removed, QString());
    toldLength_ = Length();
}

QMimeData* LogView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    QString out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int separator = block.position() + block.length() - 1;
        const int end = std::min(to, separator) - block.position();
        out += block.text().mid(start, end - start);
        if (separator < to && !JoinsNext(block)) out += u'\n';
    }
    auto* data = new QMimeData;
    data->setText(out);
    return data;
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (fetcher_ && event->matches(QKeySequence::Paste)) {
        event->accept();
        Fetch(TextFrom::Clipboard);
        return;
    }
    // A cut is no character of the log: stepping or deleting across it goes on to the character
    // behind it, as it would in the one running text.
    QTextCursor cursor = textCursor();
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool backward = key == Qt::Key_Left || key == Qt::Key_Backspace;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Delete;
    const bool extend = arrow && (event->modifiers() & Qt::ShiftModifier);
    if ((backward || forward) && (!cursor.hasSelection() || extend)) {
        const QTextBlock block = cursor.block();
        const int inBlock = cursor.positionInBlock();
        const auto mode = extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        if (backward && inBlock == 0 && JoinsPrevious(block)) {
            cursor.setPosition(cursor.position() - 1, mode);
            setTextCursor(cursor);
        } else if (forward && inBlock == block.length() - 1 && JoinsNext(block)) {
            cursor.setPosition(cursor.position() + 1, mode);
            setTextCursor(cursor);
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    if (FlushEdits()) ensureCursorVisible();
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
    QPlainTextEdit::inputMethodEvent(event);
    if (FlushEdits()) ensureCursorVisible();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    CheckWrap();
}

void LogView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) CheckWrap();
}

// Every edit of the document that is not ours comes from the player; the wrap of what it touched
// is looked at once the key press (or paste, or drop) is handled, or else at the next turn of the
// event loop.
void LogView::OnContentsChange(int position, int removed, int added) {
    // The blocks before the edited one begin where they did in the running text.
    startsValid_ = std::min(startsValid_, document()->findBlock(position).blockNumber());
    if (internal_) return;
    MarkEdited(position, added);
    if (Telling()) {
        // What went is gone already; its length is what the running text lost besides what came.
        const int offset = Offset(position);
        const int end = std::min(position + added, document()->characterCount() - 1);
        const QString came = TextBetween(offset, Offset(end));
        const int length = Length();
        const int went =
            toldLength_ >= 0 ? toldLength_ - (length - static_cast<int>(came.size())) : removed;
        if (went > 0 || !came.isEmpty()) emit RunningTextChanged(offset, QString(went, u' '), came);
        toldLength_ = length;
    } else {
        toldLength_ = -1;
    }
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            flushQueued_ = false;
            FlushEdits();
        });
    }
}

// After text went in or out at `position`: the breaks the edit made are real line breaks (Enter,
// a pasted text); the breaks at either end of the edited stretch are as they were, which the
// neighbours outside the edit still know. Returns the edited stretch.
std::pair<int, int> LogView::FixBreaks(int position, int added) {
    QTextDocument* doc = document();
    const int end = std::min(position + added, doc->characterCount() - 1);
    const QTextBlock first = doc->findBlock(position);
    QTextBlock last = doc->findBlock(end);
    if (!last.isValid()) last = doc->lastBlock();
    const bool previous = JoinsNext(first.previous());
    const bool next = JoinsPrevious(last.next());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        SetBits(block, block == last && next, block == first && previous);
        if (block == last) break;
    }
    return {first.position(), last.position() + last.length() - 1};
}

void LogView::MarkEdited(int position, int added) {
    const auto [from, to] = FixBreaks(position, added);
    QTextDocument* doc = document();
    if (!edited_) {
        edited_ = true;
        editFrom_ = MarkAt(doc, from);
        editTo_ = MarkAt(doc, to);
        return;
    }
    if (from < editFrom_.position()) editFrom_ = MarkAt(doc, from);
    if (to > editTo_.position()) editTo_ = MarkAt(doc, to);
}

bool LogView::FlushEdits() {
    if (!edited_) return false;
    edited_ = false;
    const int from = editFrom_.position();
    const int to = editTo_.position();
    editFrom_ = QTextCursor();
    editTo_ = QTextCursor();
    const QTextCursor top = TopMark();
    Reflow(from, std::max(from, to));
    DropOldest();
    ShowAtTop(top);
    return true;
}

void LogView::InsertAtEnd(const QString& text) {
    Guard guard(internal_);
    QTextDocument* doc = document();
    InPieces(text, [&](const QString& piece) {
        PutPiece(MarkAt(doc, doc->characterCount() - 1), piece, QTextCursor());
        DropOldest();
    });
}

// Puts a piece of text in at `at`, the end of a stretch, and cuts what the stretch grew to at its
// line starts, up to `behind`, the start of what follows the piece (a null cursor: the log's end).
void LogView::PutPiece(QTextCursor at, const QString& piece, const QTextCursor& behind) {
    Guard guard(internal_);
    QTextDocument* doc = document();
    const int position = at.position();
    // Inside an edit, like MarkAt, so that the caret's x is not worked out from the shaped text.
    at.beginEditBlock();
    at.insertText(piece);
    at.endEditBlock();
    FixBreaks(position, at.position() - position);
    TellInserted(position, at.position());
    for (QTextBlock block = doc->findBlock(position); block.isValid(); block = block.next()) {
        if (!behind.isNull() && block.position() >= behind.position()) break;
        block = SplitLong(block);
    }
}

// Every block begins a shown line (at a cut of ours or a line break of the log), so dropping
// whole blocks from the front drops whole lines, and the lines after them wrap as before. A block
// holds at most one character (its break) that is not text of the log, so counting characters
// less blocks never counts more text than there is.
void LogView::DropOldest() {
    QTextDocument* doc = document();
    const qsizetype held = doc->characterCount() - doc->blockCount();
    if (held <= keep_ + keep_ / 4) return;
    qsizetype left = held;
    QTextBlock block = doc->firstBlock();
    while (block.next().isValid() && left - (block.length() - 1) >= keep_) {
        left -= block.length() - 1;
        block = block.next();
    }
    if (block == doc->firstBlock()) return;
    Guard guard(internal_);
    const QString dropped = Telling() ? TextBetween(0, Offset(block.position())) : QString();
    QTextCursor cut(doc);
    cut.beginEditBlock();
    cut.setPosition(0);
    cut.setPosition(block.position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    SetBits(doc->firstBlock(), JoinsNext(doc->firstBlock()), false);
    Laid(doc->firstBlock());  // the edit forgot its line count; the scroll bar needs it exact
    TellRemoved(0, dropped);
}

// Lays the player's edited stretch out again as the running text would be: the edit may pull
// words up onto the line before it or push words on into the next stretch, so it takes in the
// stretch before and then the following ones until a stretch begins at a line start again. An
// edit inside a word longer than the box pushes every later line of that word on, which for a
// pasted megabyte is thousands of stretches: a reflow that runs long goes on at the next turn of
// the event loop from where it stopped, so the game is never kept waiting for it.
void LogView::Reflow(int from, int to) {
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(from);
    if (JoinsPrevious(block)) block = block.previous();
    int start = block.position();
    if (!reflowAt_.isNull()) {
        // One under way already: both go on together, and the joined one goes at least past
        // where the other stopped, whose next seam is not known to begin a line. Stopping at an
        // earlier seam that does would leave that one as it is, a cut inside a line.
        start = std::min(start, reflowAt_.position());
        to = std::max({to, reflowEnd_.position(), reflowAt_.position()});
        reflowAt_ = QTextCursor();
    }
    ReflowFrom(doc->findBlock(start), to);
}

void LogView::ReflowFrom(QTextBlock block, int to) {
    Guard guard(internal_);
    QTextDocument* doc = document();
    const QTextCursor endMark = MarkAt(doc, to);
    QElapsedTimer slice;
    slice.start();
    auto later = [&](const QTextBlock& from) {
        reflowAt_ = MarkAt(doc, from.position());
        reflowEnd_ = endMark;
        if (!reflowQueued_) {
            reflowQueued_ = true;
            QTimer::singleShot(0, this, &LogView::GoOnReflowing);
        }
    };
    while (block.isValid()) {
        // Each stretch is joined to the one after it; the lines of the joined stretch are right,
        // so all but its last piece are cut off again before the next join, which keeps each
        // join short however far the edit moves words on.
        while (JoinsNext(block)) {
            if (slice.elapsed() >= kSliceMs) return later(block);
            const bool inside = block.next().position() <= endMark.position();
            const int seam = block.length() - 1;
            block = JoinNext(block);
            if (!inside) {
                QTextLayout* layout = Laid(block);
                bool lineStart = false;
                for (int i = 0; i < layout->lineCount() && !lineStart; ++i) {
                    lineStart = layout->lineAt(i).textStart() == seam;
                }
                if (lineStart) break;
            }
            block = SplitLong(block);
        }
        block = SplitLong(block);
        block = block.next();
        if (!block.isValid() || block.position() > endMark.position()) break;
        if (slice.elapsed() >= kSliceMs) return later(block);
    }
}

void LogView::GoOnReflowing() {
    reflowQueued_ = false;
    if (reflowAt_.isNull()) return;
    const QTextCursor top = TopMark();
    const QTextCursor at = reflowAt_;
    reflowAt_ = QTextCursor();
    ReflowFrom(document()->findBlock(at.position()), reflowEnd_.position());
    ShowAtTop(top);
}

bool LogView::Settling() const {
    return incoming_ != nullptr || !reflowAt_.isNull() || edited_;
}

void LogView::CheckWrap() {
    // The width every line of the box is given, read off the (short) first block.
    const QTextLayout* first = Laid(document()->firstBlock());
    const qreal width = first->lineCount() > 0 ? first->lineAt(0).width() : 0;
    const QFont font = document()->defaultFont();
    if (width == wrapWidth_ && font == wrapFont_) return;
    wrapWidth_ = width;
    wrapFont_ = font;
    RewrapAll();
}

// The width or the font changed, so every line may wrap elsewhere: the stretches are taken in
// one after the other, the way the text once came in.
void LogView::RewrapAll() {
    FlushEdits();
    const bool follow = AtBottom();
    const QTextCursor top = TopMark();
    {
        Guard guard(internal_);
        QTextBlock block = document()->firstBlock();
        while (block.isValid()) {
            while (JoinsNext(block) && Laid(block)->lineCount() <= kMaxLines) {
                block = JoinNext(block);
            }
            block = SplitLong(block);
            if (!JoinsNext(block)) block = block.next();
        }
    }
    if (follow) {
        ScrollToLine(verticalScrollBar()->maximum());
    } else {
        ShowAtTop(top);
    }
    reflowAt_ = QTextCursor();  // every stretch is cut afresh
}

// Cuts a long block at line starts into pieces and returns the last piece. Every cut is at the
// start of one of its wrapped lines, so the pieces wrap as the block did.
QTextBlock LogView::SplitLong(QTextBlock block) {
    QTextLayout* layout = Laid(block);
    const int lines = layout->lineCount();
    if (lines <= kMaxLines) return block;
    const QString text = block.text();
    std::vector<int> cuts;
    int pieceStart = 0;
    for (int i = 1; i < lines; ++i) {
        const int start = layout->lineAt(i).textStart();
        const int length = i - pieceStart;
        if ((length >= kPieceLines && BeginsAfterSpace(text, start)) || length >= kMaxLines) {
            cuts.push_back(start);
            pieceStart = i;
        }
    }
    if (cuts.empty()) return block;

    Guard guard(internal_);
    QTextDocument* doc = document();
    const int position = block.position();
    const bool previous = JoinsPrevious(block);
    const bool next = JoinsNext(block);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        cursor.setPosition(position + *cut);
        cursor.insertBlock();
    }
    cursor.endEditBlock();

    QTextBlock piece = doc->findBlock(position);
    for (size_t i = 0; i <= cuts.size(); ++i) {
        SetBits(piece, i < cuts.size() || next, i > 0 || previous);
        Laid(piece);  // keeps the line count, and so the scroll bar, exact
        if (i < cuts.size()) piece = piece.next();
    }
    return piece;
}

// Removes our cut behind `block`; returns the joined block.
QTextBlock LogView::JoinNext(const QTextBlock& block) {
    Guard guard(internal_);
    const int position = block.position();
    const bool previous = JoinsPrevious(block);
    const bool next = JoinsNext(block.next());
    QTextCursor cursor = MarkAt(document(), position + block.length() - 1);
    cursor.deleteChar();
    QTextBlock joined = document()->findBlock(position);
    SetBits(joined, next, previous);
    return joined;
}

QTextLayout* LogView::Laid(const QTextBlock& block) const {
    document()->documentLayout()->blockBoundingRect(block);
    return block.layout();
}

// The end of the log is in view. The scroll bar's value says too little: Ctrl+End, for one, stops
// a line short of the bar's maximum when the last line fits whole with room to spare, and the
// player is at the end all the same. Only the few blocks on screen are looked at.
bool LogView::AtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() >= bar->maximum()) return true;
    const qreal height = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= height) {
        const qreal bottom = top + blockBoundingRect(block).height();
        if (!block.next().isValid()) return bottom <= height + 0.5;
        top = bottom;
        block = block.next();
    }
    return false;
}

// The first character shown at the top of the view, held by a cursor so that it stays on that
// character through our cuts and joins.
QTextCursor LogView::TopMark() const {
    const QTextBlock top = firstVisibleBlock();
    if (!top.isValid()) return QTextCursor(document());
    int position = top.position();
    const int line = verticalScrollBar()->value() - top.firstLineNumber();
    const QTextLayout* layout = top.layout();
    if (layout && line > 0 && line < layout->lineCount()) {
        position += layout->lineAt(line).textStart();
    }
    return MarkAt(document(), position);
}

void LogView::ShowAtTop(const QTextCursor& mark) {
    const QTextBlock block = mark.block();
    if (!block.isValid()) return;
    const QTextLine line = Laid(block)->lineForTextPosition(mark.positionInBlock());
    ScrollToLine(block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0));
}

// The view keeps its top block by number, and our cuts and joins renumber blocks; setting the
// scroll bar anew makes the view look its top line up again.
void LogView::ScrollToLine(int line) {
    QScrollBar* bar = verticalScrollBar();
    line = std::clamp(line, bar->minimum(), bar->maximum());
    if (bar->value() == line) {
        if (firstVisibleBlock() == document()->findBlockByLineNumber(line)) return;

        if (bar->maximum() == bar->minimum()) return;
        bar->setValue(line > bar->minimum() ? line - 1 : line + 1);
    }
    bar->setValue(line);
}

}  // namespace quillmoor
