// The story text log of the main window (txtMain): one running text that only grows, wrapped at
// word boundaries, that the player may also click into and type in.
//
// The game's messages follow one another with no line break, so the log is one paragraph that
// can reach megabytes while the knight leans on a locked door. A text box lays a paragraph out
// whole on every change, so the widget keeps the running text in short stretches (blocks), each
// cut where the box wraps a line anyway: a wrapped line begins the same way whatever came before
// it, so the stretches show exactly the lines of the one paragraph, and an append lays out only
// the last short stretch. Such a cut is invisible: Text() and copying join the stretches again,
// and only the line breaks that are really in the log (the player may press Enter) come back.
//
// Where things end up after an append: if the end of the log was in view, the view follows the new
// text (however the player came back to the end: Ctrl+End, the wheel, the scroll bar); if the
// player has scrolled up to read, the view stays where it is. The player's caret and
// selection stay on the characters they were on; a caret at the very end of the log stays at the
// end and so moves on with the new text. Undo is off: the log is not a document the player
// writes, and an undo history would keep every message ever appended.
//
// The log keeps at least the newest KeepAtLeast() characters (1 MiB by default, about 20,000 of
// the game's messages). Once it holds a quarter more than that, the oldest lines are dropped,
// whole lines as they are shown, down to just above that size; what stays wraps as before.
//
// Pasting or dropping puts in the text of what is pasted (the plain text of rich text; nothing for
// an image or an empty clipboard). A text longer than the log keeps is left out whole, with a line
// on standard error. A long text goes in a slice at a time, so the game goes on meanwhile; on X11
// the text is fetched from the other program without waiting for it (see text_fetch.h), and a
// program that does not hand it over in time gets nothing pasted. Selected text cannot be dragged
// out of the log: a press on the selection starts a new selection there, as anywhere else.
#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <utility>
#include <vector>

#include "text_fetch.h"

class QMimeData;

namespace quillmoor {

class LogLayout;

class LogView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit LogView(QWidget* parent = nullptr);

    // Adds text directly behind the log, nothing between.
    void AppendLog(const QString& text);
    // Replaces the whole log.
    void SetLog(const QString& text);
    // The whole log as the one running text it is (toPlainText() would show the cuts as line
    // breaks). Line breaks come back as "\n".
    QString Text() const;

    // The running text by offsets, as screen readers read it, at the cost of the few blocks
    // that changed since the last question rather than of the whole log: the offset of a
    // document position and back, the running text's length, and the running text from `from`
    // up to `to`.
    int Offset(int position) const;
    int Position(int offset) const;
    int Length() const;
    QString TextBetween(int from, int to) const;

    static constexpr qsizetype kKeepAtLeast = qsizetype{1} << 20;
    qsizetype KeepAtLeast() const { return keep_; }
    void SetKeepAtLeast(qsizetype characters);

    // Where pastes and drops from other programs get their text without waiting for it (on
    // X11); without one the toolkit's clipboard serves.
    void SetTextFetcher(std::unique_ptr<TextFetcher> fetcher);
    // A long paste or drop is still going in.
    bool Inserting() const;
    // A long paste is still going in, or the lines after an edit are still to be laid out again.
    bool Settling() const;

  signals:
    // The running text changed at `offset`: the characters of `removedText` went (or as many
    // as it has spaces, where they were gone already) and `added` came, told in the order the
    // changes were made. Worked out only while something is connected.
    void RunningTextChanged(int offset, const QString& removedText, const QString& added);

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void OnContentsChange(int position, int removed, int added);
    std::pair<int, int> FixBreaks(int position, int added);
    void MarkEdited(int position, int added);
    bool FlushEdits();
    void InsertAtEnd(const QString& text);
    void InsertText(const QString& text);
    void GoOnInserting();
    void Fetch(TextFrom from);
    void Fetched(const FetchedText& fetched);
    void PutPiece(QTextCursor at, const QString& piece, const QTextCursor& behind);
    void DropOldest();
    void Reflow(int from, int to);
    void ReflowFrom(QTextBlock block, int to);
    void GoOnReflowing();
    void CheckWrap();
    void RewrapAll();
    QTextBlock SplitLong(QTextBlock block);
    QTextBlock JoinNext(const QTextBlock& block);
    QTextLayout* Laid(const QTextBlock& block) const;
    QTextCursor TopMark() const;
    void ShowAtTop(const QTextCursor& mark);
    void ScrollToLine(int line);
    bool AtBottom() const;
    QRect LinesFrom(int position);

    QTextBlock StartsUpTo(int number) const;
    bool Telling() const;
    void TellInserted(int from, int to);
    void TellRemoved(int offset, const QString& removed);

    LogLayout* layout_ = nullptr;  // the document's, owned by it
    bool internal_ = false;        // our own cuts and joins are not the player's edits
    bool edited_ = false;          // the player changed the text; the wrap is looked at once done
    bool flushQueued_ = false;     // a late look is queued for edits made outside our handlers
    QTextCursor editFrom_;         // the stretch the player's edits touched; moves with the text
    QTextCursor editTo_;
    qreal wrapWidth_ = -1;  // the width and font the cuts were made for
    QFont wrapFont_;
    qsizetype keep_ = kKeepAtLeast;

    // Where each block begins in the running text, by block number, right for the blocks before
    // `startsValid_`; an edit makes the entries from its block on wrong, and they are worked out
    // again when next asked for, from the last right one.
    mutable std::vector<int> starts_;
    mutable int startsValid_ = 0;
    // The running text's length as last told, for the player's edits, whose removed characters
    // are gone by the time the document tells of them; -1 while nobody listened.
    int toldLength_ = -1;

    // A long text on its way in: what is left of it goes in before `behind`.
    struct Incoming {
        QString text;
        qsizetype done = 0;
        QTextCursor from;
        QTextCursor behind;
    };
    std::unique_ptr<Incoming> incoming_;
    // Where a long reflow goes on, and up to where it must go at least; null when none is due.
    QTextCursor reflowAt_;
    QTextCursor reflowEnd_;
    bool reflowQueued_ = false;
    std::unique_ptr<TextFetcher> fetcher_;
    std::unique_ptr<TextFetch> fetch_;  // the paste being fetched, if any
};

}  // namespace quillmoor
