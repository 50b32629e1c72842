// The log's accessible interface: its text, caret and selection in offsets of the running text,
// and its changes worked out from the text itself once each change of the document is done.
#include "log_view_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "log_view.h"

namespace quillmoor {

namespace {

// The cast is what limits this to logs: a text event of another widget, or one with no object,
// gives false and goes on its way.
bool IsLogTextEvent(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            return qobject_cast<LogView*>(event->object()) != nullptr;
        default:
            return false;
    }
}

// The document's own text events for a log speak of its stretches; they are dropped, and the
// log's interface tells its own. Every other event goes on as before.
QAccessible::UpdateHandler previousHandler = nullptr;
// With no handler before ours, the event has to go back through updateAccessibility() to reach the
// platform. The filter takes itself out for that call, since it would otherwise be called again
// with the same event without end.
void FilterLogEvents(QAccessibleEvent* event) {
    if (IsLogTextEvent(event)) return;
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(FilterLogEvents);
}

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    // What the log holds now counts as already told, so only later changes are reported as
    // insertions or removals.
    explicit LogViewAccessible(LogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText), reported_(view->Text()) {
        QObject::connect(view->document(), &QTextDocument::contentsChange, view, [this] {
            // One edit can signal many changes as stretches are cut and joined; the first queues a
            // single look and the rest fall under it.
            if (queued_) return;
            queued_ = true;
            // A zero timer fires once control is back in the event loop, so the text is compared
            // after the running edit and not halfway through it.
            QTimer::singleShot(0, Log(), [face = QPointer<LogView>(Log()), this] {
                if (face) Settle();
            });
        });
        QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, view, [this] {
            // While a look is queued the listeners still have the old text, and an offset into the
            // new one would mislead them; Settle() tells the caret after the text.
            if (queued_) return;
            QAccessibleTextCursorEvent moved(Log(), cursorPosition());
            Send(moved);
        });
    }

    // The text interface is the second base class, so its address differs from that of the object;
    // the cast has to happen before the pointer becomes void*.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !Log()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Log()->Text();
        return QAccessibleWidget::text(t);
    }

    // The running text and positions in it.
    QString text(int startOffset, int endOffset) const override {
        return Log()->Text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Log()->Text().size()); }
    int cursorPosition() const override { return ToOffset(Log()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor c = Log()->textCursor();
        c.setPosition(ToPosition(position));
        Log()->setTextCursor(c);
    }
    int selectionCount() const override { return Log()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor c = Log()->textCursor();
        if (index != 0 || !c.hasSelection()) return;
        *startOffset = ToOffset(c.selectionStart());
        *endOffset = ToOffset(c.selectionEnd());
    }
    // A text cursor holds one selection, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor c = Log()->textCursor();
        c.clearSelection();
        Log()->setTextCursor(c);
    }
    // The anchor goes to startOffset and the caret to endOffset, so a start behind the end gives a
    // selection with the caret in front.
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor c = Log()->textCursor();
        c.setPosition(ToPosition(startOffset));
        c.setPosition(ToPosition(endOffset), QTextCursor::KeepAnchor);
        Log()->setTextCursor(c);
    }
    // A cursor rectangle is only as wide as the caret, so it is widened to an average character;
    // the width is an estimate, not that of the glyph.
    QRect characterRect(int offset) const override {
        QTextCursor c(Log()->document());
        c.setPosition(ToPosition(offset));
        QRect r = Log()->cursorRect(c);
        r.setWidth(std::max(r.width(), Log()->fontMetrics().averageCharWidth()));
        return QRect(Log()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Log()->viewport()->mapFromGlobal(point);
        // cursorForPosition() gives the nearest position even for a point outside, so such points
        // are turned away first.
        if (!Log()->viewport()->rect().contains(local)) return -1;
        return ToOffset(Log()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int) override {
        QTextCursor c(Log()->document());
        c.setPosition(ToPosition(startIndex));
        const QTextCursor keep = Log()->textCursor();
        Log()->setTextCursor(c);
        Log()->ensureCursorVisible();
        Log()->setTextCursor(keep);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        return {};
    }

  private:
    LogView* Log() const { return static_cast<LogView*>(widget()); }

    // A document position as an offset of the running text and back: a break between blocks is
    // a "\n" of the running text where the log has a line break, and nothing where the widget
    // cut it (a block's text never holds a "\n").
    int ToOffset(int position) const {
        // Take blocks "abc" and "de" with a cut between, then a real break and "f": they start at
        // 0, 4 and 7, and the running text is "abcde\nf". Position 5 gives 3 + 5 - 4 = 4, the "e";
        // position 7 gives 6, as the break counts. Positions 3 and 4, on either side of the cut,
        // both give 3.
        const QString running = Log()->Text();
        int offset = 0;
        for (QTextBlock b = Log()->document()->firstBlock(); b.isValid(); b = b.next()) {
            if (position < b.position() + b.length()) return offset + position - b.position();
            // length() counts the block's separator, which is no character of the running text
            // unless the next line finds a "\n" there.
            offset += b.length() - 1;
            if (offset < running.size() && running[offset] == u'\n') ++offset;
        }
        return offset;
    }
    int ToPosition(int offset) const {
        const QString running = Log()->Text();
        int at = 0;
        for (QTextBlock b = Log()->document()->firstBlock(); b.isValid(); b = b.next()) {
            const int length = b.length() - 1;
            // An offset at a cut goes to the end of the earlier block, so in the example above 3
            // gives position 3, not 4. A negative offset becomes the start of the log.
            if (offset <= at + length) return b.position() + std::max(offset - at, 0);
            at += length;
            if (at < running.size() && running[at] == u'\n') ++at;
        }
        // An offset past the end lands on the last position a cursor can take; characterCount()
        // includes the final separator.
        return Log()->document()->characterCount() - 1;
    }

    // Tells what changed since the text last told: at most one removal and one insertion, found
    // from the common beginning and end of the two texts.
    void Settle() {
        queued_ = false;
        const QString now = Log()->Text();
        const qsizetype shorter = std::min(now.size(), reported_.size());
        qsizetype head = 0;
        while (head < shorter && now[head] == reported_[head])
            ++head;
        qsizetype tail = 0;
        // The tail may not reach into the head. From "aab" to "aaab" the head is 2 and the tail
        // stops at 1, leaving one "a" inserted at 2; unbounded, the tail would reach 3 and the
        // lengths below would turn negative.
        while (tail < shorter - head &&
               now[now.size() - 1 - tail] == reported_[reported_.size() - 1 - tail]) {
            ++tail;
        }
        // When both ends changed, as when old lines are dropped and new text is added, unchanged
        // text in between is told as removed and inserted again.
        const QString gone = reported_.mid(head, reported_.size() - head - tail);
        const QString added = now.mid(head, now.size() - head - tail);
        reported_ = now;
        if (!gone.isEmpty()) {
            QAccessibleTextRemoveEvent removed(Log(), static_cast<int>(head), gone);
            Send(removed);
        }
        if (!added.isEmpty()) {
            QAccessibleTextInsertEvent inserted(Log(), static_cast<int>(head), added);
            Send(inserted);
        }
        // Sent even when the text is the same, because caret moves were held back while this look
        // was queued.
        QAccessibleTextCursorEvent moved(Log(), cursorPosition());
        Send(moved);
    }

    // These are text events of a log, which our own filter would drop, so the earlier handler
    // takes its place for the call; if that is null, the event goes straight to the platform.
    void Send(QAccessibleEvent& event) {
        const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(previousHandler);
        QAccessible::updateAccessibility(&event);
        QAccessible::installUpdateHandler(mine);
    }

    // A full copy of the log as listeners last heard it, the base for the next comparison.
    QString reported_;
    bool queued_ = false;
};

}  // namespace

QAccessibleInterface* NewLogViewAccessible(LogView* view) {
    // Installed once, with the first log. A second install would hand back FilterLogEvents as the
    // previous handler, and it would then call itself forever.
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(FilterLogEvents);
        return true;
    }();
    (void)installed;
    return new LogViewAccessible(view);
}

}  // namespace quillmoor
