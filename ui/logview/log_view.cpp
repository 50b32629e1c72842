#include "log_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillmoor {

namespace {

// A stretch is cut once it has grown past kMaxLines lines, into pieces of about kPieceLines, so
// an append never lays out more than a handful of lines.
constexpr int kPieceLines = 2;
constexpr int kMaxLines = 4;
// Long texts (the opening text, a big paste) go in piece by piece for the same reason.
constexpr qsizetype kChunk = 2048;
// How long one slice of a long paste may take before the game has its turn again.
constexpr qint64 kSliceMs = 8;

// Each block remembers whether the break after it and the break before it are cuts of ours
// rather than line breaks of the log. Both sides keep it, so when an edit merges blocks and the
// document drops one block's data, the untouched neighbours still know.
constexpr int kJoinsNext = 1;
constexpr int kJoinsPrevious = 2;

int Bits(const QTextBlock& block) {
    return block.userState() < 0 ? 0 : block.userState();
}
bool JoinsNext(const QTextBlock& block) {
    return block.isValid() && (Bits(block) & kJoinsNext);
}
bool JoinsPrevious(const QTextBlock& block) {
    return block.isValid() && (Bits(block) & kJoinsPrevious);
}
void SetBits(QTextBlock block, bool next, bool previous) {
    block.setUserState((next ? kJoinsNext : 0) | (previous ? kJoinsPrevious : 0));
}

// Cuts at a line that begins after a space: the glyphs on either side are shaped apart anyway.
// A line that begins inside a word (a word longer than the box) is cut only when nothing else is
// near.
bool BeginsAfterSpace(const QString& text, int at) {
    return at > 0 && (text.at(at - 1) == u' ' || text.at(at - 1) == u'\t');
}

// Line and paragraph separators become the line breaks they stand for.
QString PlainText(QString text) {
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The text a paste or drop brings: its plain text, else the text of its rich text, else none.
QString TextOf(const QMimeData* source) {
    if (!source) return {};
    if (source->hasText()) return PlainText(source->text());
    if (source->hasHtml())
        return PlainText(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
    return {};
}

// The piece of about kChunk characters of `text` from `at` on, never cut between the halves of a
// surrogate pair or of a "\r\n".
QString NextPiece(const QString& text, qsizetype at) {
    qsizetype end = std::min(text.size(), at + kChunk);
    if (end < text.size() && (text.at(end - 1).isHighSurrogate() ||
                              (text.at(end - 1) == u'\r' && text.at(end) == u'\n'))) {
        ++end;
    }
    return text.mid(at, end - at);
}

// Splits text into such pieces and hands each to `put`.
template <typename Put>
void InPieces(const QString& text, Put put) {
    for (qsizetype at = 0; at < text.size();) {
        const QString piece = NextPiece(text, at);
        put(piece);
        at += piece.size();
    }
}

// Why a paste brought nothing, for the player who wonders; the log itself holds only what the game
// and the player put there.
void Report(const FetchedText& fetched) {
    const char* why = nullptr;
    if (fetched.outcome == FetchedText::Outcome::TooLong) {
        why = "the text to paste is longer than the log keeps; nothing was pasted";
    } else if (fetched.outcome == FetchedText::Outcome::NoAnswer) {
        why =
            "the program that holds the text to paste did not hand it over in time; nothing "
            "was pasted";
    }
    if (why) {
        std::fprintf(stderr, "quillmoor: %s\n", why);
        std::fflush(stderr);
    }
}

// A cursor on `position` that only marks a place. Putting a cursor anywhere works out the caret's
// x on the screen, which shapes the block's text and leaves the shaped text with the block for
// good (several kilobytes a block, more than the text itself); inside an edit nothing is worked
// out.
QTextCursor MarkAt(QTextDocument* doc, int position) {
    QTextCursor mark(doc);
    mark.beginEditBlock();
    mark.setPosition(position);
    mark.endEditBlock();
    return mark;
}

class Guard {
  public:
    explicit Guard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Guard() { flag_ = old_; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    bool& flag_;
    bool old_;
};

}  // namespace

// The text box's own layout repaints the whole box whenever a paragraph gets a line more, which
// the game's messages do every line or so. While the log appends, this one holds those repaints
// back; the log then repaints the lines from where the append began, once the view is where it
// ends up. The lines above stay as they are, or move with the view, which the box copies on screen.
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

// Judged by what is offered alone: asking for the data itself would fetch all of it from a
// program that drags text over the log, again and again while it only hovers.
bool LogView::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasText() || source->hasHtml());
}

// Every paste, middle-click and drop ends here. The text box's own handling of pasted data is not
// used: it fails on data with no format at all (an empty clipboard), and it lays the pasted text
// out whole, which for one long word costs its length for every line it wraps to (a megabyte
// took a minute). Here it goes in piece by piece, as the game's own text does.
void LogView::insertFromMimeData(const QMimeData* source) {
    const QString text = TextOf(source);
    if (text.size() > keep_) {
        Report({FetchedText::Outcome::TooLong, {}});
        return;
    }
    InsertText(text);
}

// Text from a paste or drop, put in at the caret in place of any selection. A long text goes in
// over several turns of the event loop, a slice at a time, so the game goes on meanwhile; a
// paste that comes while one is still going in is left out.
void LogView::InsertText(const QString& text) {
    if (text.isEmpty() || incoming_) return;
    QTextCursor caret = textCursor();
    if (caret.hasSelection()) caret.removeSelectedText();  // the player's edit, looked at now
    FlushEdits();
    {
        Guard guard(internal_);
        QTextDocument* doc = document();
        const int from = textCursor().position();
        // What follows the caret goes behind a cut of its own, so that each piece goes in at the
        // end of a stretch. The caret stays on the first character behind, after the text.
        QTextCursor split = MarkAt(doc, from);
        const bool previous = JoinsPrevious(split.block());
        const bool next = JoinsNext(split.block());
        split.beginEditBlock();
        split.insertBlock();
        split.endEditBlock();
        SetBits(doc->findBlock(from), true, previous);
        SetBits(doc->findBlock(from + 1), next, true);
        incoming_ = std::make_unique<Incoming>();
        incoming_->text = text;
        incoming_->from = MarkAt(doc, from);
        incoming_->behind = MarkAt(doc, from + 1);
        // The game's messages that come meanwhile go in behind the pasted text, not within it.
        incoming_->behind.setKeepPositionOnInsert(true);
    }
    GoOnInserting();
}

// Puts in the next pieces of the incoming text for a few milliseconds, and comes back for the
// rest at the next turn of the event loop.
void LogView::GoOnInserting() {
    if (!incoming_) return;
    QElapsedTimer slice;
    slice.start();
    const QTextCursor top = TopMark();
    {
        Guard guard(internal_);
        QTextDocument* doc = document();
        Incoming& in = *incoming_;
        while (in.done < in.text.size() && slice.elapsed() < kSliceMs) {
            // The oldest lines may have been dropped meanwhile, up to the place of the paste.
            if (in.behind.position() < 1) {
                in.done = in.text.size();
                break;
            }
            const QString piece = NextPiece(in.text, in.done);
            in.done += piece.size();
            PutPiece(MarkAt(doc, in.behind.position() - 1), piece, in.behind);
        }
        if (in.done >= in.text.size()) {
            // The lines round both ends of the text.
            Reflow(in.from.position(), in.from.position());
            Reflow(in.behind.position(), in.behind.position());
        }
    }
    const bool finished = incoming_->done >= incoming_->text.size();
    if (finished) incoming_.reset();
    DropOldest();
    ShowAtTop(top);
    if (finished) {
        ensureCursorVisible();
    } else {
        QTimer::singleShot(0, this, &LogView::GoOnInserting);
    }
}

bool LogView::Inserting() const {
    return incoming_ != nullptr;
}

void LogView::SetTextFetcher(std::unique_ptr<TextFetcher> fetcher) {
    fetch_.reset();
    fetcher_ = std::move(fetcher);
}

// The text of a paste comes later; it goes in at the caret as it is then.
void LogView::Fetch(TextFrom from) {
    if (isReadOnly()) return;
    fetch_ = fetcher_->Start(from, keep_, this,
                             [this](const FetchedText& fetched) { Fetched(fetched); });
}

void LogView::Fetched(const FetchedText& fetched) {
    fetch_.reset();
    Report(fetched);
    if (fetched.outcome == FetchedText::Outcome::Text) InsertText(PlainText(fetched.text));
}

// A press on the selected text would start dragging it once the mouse moves, and such a drag can
// begin after the button is already up and then never end. Nothing is dragged out of the log: the
// press lets go of the selection first and so begins a new one, as a press anywhere else does.
void LogView::mousePressEvent(QMouseEvent* event) {
    if (fetcher_ && event->button() == Qt::MiddleButton) {
        event->accept();  // the paste comes at the release, as in any text box
        return;
    }
    QTextCursor cursor = textCursor();
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier) &&
        cursor.hasSelection()) {
        const int at = cursorForPosition(event->position().toPoint()).position();
        if (at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
            cursor.setPosition(at);
            setTextCursor(cursor);
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

// The middle button pastes the primary selection where it is let go.
void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (fetcher_ && event->button() == Qt::MiddleButton) {
        event->accept();
        if (isReadOnly()) return;
        setTextCursor(cursorForPosition(event->position().toPoint()));
        Fetch(TextFrom::Selection);
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

// The text box's own menu asks the clipboard whether it holds text before it opens, and waits for
// the answer; this one offers Paste whatever the clipboard holds.
void LogView::contextMenuEvent(QContextMenuEvent* event) {
    if (!fetcher_) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    const bool selected = textCursor().hasSelection();
    const bool editable = !isReadOnly();
    QMenu menu(this);
    auto add = [&](const QString& text, QKeySequence::StandardKey keys, bool enabled, auto act) {
        QAction* action = menu.addAction(text);
        action->setShortcut(keys);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, act);
    };
    add(tr("Cu&t"), QKeySequence::Cut, selected && editable, [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, editable, [this] { Fetch(TextFrom::Clipboard); });
    add(tr("Delete"), QKeySequence::Delete, selected && editable,
        [this] { textCursor().removeSelectedText(); });
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !document()->isEmpty(), [this] { selectAll(); });
    QPointer<LogView> alive(this);
    menu.exec(event->globalPos());
    if (alive && FlushEdits()) ensureCursorVisible();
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

// A drop is handled here rather than by the text box, which inserts inside an edit of its own
// where nothing can be laid out yet. Only text from other programs is dropped (none is dragged
// out of the log), so it is always a copy.
void LogView::dropEvent(QDropEvent* event) {
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);  // takes the drop marker away
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    setTextCursor(cursorForPosition(event->position().toPoint()));
    QString text;
    if (fetcher_ && !event->source()) {
        // The other program keeps the dropped data until it is told that the drop is over, which
        // happens once this returns; so it is fetched now, while the game goes on.
        QEventLoop wait;
        FetchedText fetched;
        bool came = false;
        QPointer<LogView> alive(this);
        {
            const std::unique_ptr<TextFetch> fetch =
                fetcher_->Start(TextFrom::Drop, keep_, this, [&](const FetchedText& got) {
                    fetched = got;
                    came = true;
                    wait.quit();
                });
            wait.exec();
        }
        if (!alive || !came) return;  // the game ended meanwhile
        Report(fetched);
        if (fetched.outcome == FetchedText::Outcome::Text) text = PlainText(fetched.text);
    } else {
        text = TextOf(event->mimeData());
        if (text.size() > keep_) {
            Report({FetchedText::Outcome::TooLong, {}});
            text.clear();
        }
    }
    if (text.isEmpty() || incoming_) {
        event->ignore();
        return;
    }
    InsertText(text);
    event->setDropAction(Qt::CopyAction);
    event->accept();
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
