// The log's pastes and drops: text from other programs, put in at the caret a slice at a time so
// that the game goes on meanwhile, and fetched without waiting for the program that holds it.
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>

#include <cstdio>

#include "log_blocks.h"
#include "log_view.h"

namespace quillmoor {

using namespace blocks;

namespace {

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

}  // namespace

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

}  // namespace quillmoor
