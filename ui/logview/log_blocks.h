// What the log's two files share: how a block knows its breaks are cuts of ours, the pieces long
// texts go in by, and the small tools both use to edit the document without being taken for the
// player.
#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace quillmoor::blocks {

// Long texts (the opening text, a big paste) go in pieces of about this many characters, so that
// no one edit lays out more than a handful of lines.
inline constexpr qsizetype kChunk = 2048;
// How long one slice of a long paste, or of laying lines out again after an edit, may take
// before the game has its turn again.
inline constexpr qint64 kSliceMs = 8;

// Each block remembers whether the break after it and the break before it are cuts of ours
// rather than line breaks of the log. Both sides keep it, so when an edit merges blocks and the
// document drops one block's data, the untouched neighbours still know.
inline constexpr int kJoinsNext = 1;
inline constexpr int kJoinsPrevious = 2;

inline int Bits(const QTextBlock& block) {
    return block.userState() < 0 ? 0 : block.userState();
}
inline bool JoinsNext(const QTextBlock& block) {
    return block.isValid() && (Bits(block) & kJoinsNext);
}
inline bool JoinsPrevious(const QTextBlock& block) {
    return block.isValid() && (Bits(block) & kJoinsPrevious);
}
inline void SetBits(QTextBlock block, bool next, bool previous) {
    block.setUserState((next ? kJoinsNext : 0) | (previous ? kJoinsPrevious : 0));
}

// The piece of about kChunk characters of `text` from `at` on, never cut between the halves of a
// surrogate pair or of a "\r\n".
inline QString NextPiece(const QString& text, qsizetype at) {
    qsizetype end = std::min(text.size(), at + kChunk);
    if (end < text.size() && (text.at(end - 1).isHighSurrogate() ||
                              (text.at(end - 1) == u'\r' && text.at(end) == u'\n'))) {
        ++end;
    }
    return text.mid(at, end - at);
}

// Splits text into such pieces and hands each to `put`.
template <typename Put>
inline void InPieces(const QString& text, Put put) {
    for (qsizetype at = 0; at < text.size();) {
        const QString piece = NextPiece(text, at);
        put(piece);
        at += piece.size();
    }
}

// A cursor on `position` that only marks a place. Putting a cursor anywhere works out the caret's
// x on the screen, which shapes the block's text and leaves the shaped text with the block for
// good (several kilobytes a block, more than the text itself); inside an edit nothing is worked
// out.
inline QTextCursor MarkAt(QTextDocument* doc, int position) {
    QTextCursor mark(doc);
    mark.beginEditBlock();
    mark.setPosition(position);
    mark.endEditBlock();
    return mark;
}

// Sets a flag while it lives (our own edits, told apart from the player's) and puts it back.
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

}  // namespace quillmoor::blocks
