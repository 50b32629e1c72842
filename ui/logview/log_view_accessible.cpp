// The log's accessible interface: its text, caret and selection in offsets of the running text,
// and its changes as the log tells them.
#include "log_view_accessible.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

#include "log_view.h"
#include "plain_text_accessible.h"

namespace quillmoor {

namespace {

// Whether an event is one of Qt's text events sent for a log. The cast decides by the object's
// type, so text events of other widgets pass, and so does an event without an object, for which
// the cast gives null.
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
// Takes the place of the process-wide update handler. Dropping here is final: what the log itself
// tells has to go round this function, which Send() does by swapping the handler.
void FilterLogEvents(QAccessibleEvent* event) {
    if (IsLogTextEvent(event)) return;
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // With no earlier handler, Qt's default delivery is reached only while none is installed.
    // Calling updateAccessibility() with this one still in place would come straight back here
    // without end.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(FilterLogEvents);
}

// The running text round an offset, a few thousand characters either way, for the toolkit's own
// word, sentence and paragraph boundaries, which would otherwise take the whole log for every
// question a screen reader asks as the caret moves.
class Around : public PlainTextAccessible {
  public:
    // Near() sees no text farther than this from the offset, so a paragraph that runs past the
    // edge of the window cannot come back whole. A larger reach copies more text for every
    // question.
    static constexpr int kReach = 4096;
    // The start is worked out twice because the base class is constructed before the member `base`
    // has its value. Offset 10000 gives a window from 5904 to 14096 with base 5904; offset 100 is
    // clamped to base 0.
    Around(const LogView* log, int offset)
        : PlainTextAccessible(log->TextBetween(std::max(0, offset - kReach), offset + kReach)),
          base(std::max(0, offset - kReach)) {}
    const int base;
};

// Answers questions by asking the log each time and keeps no text or offsets of its own. Cursor
// positions in the document count the hidden cuts, so each one passes through ToOffset() on its
// way out and each incoming offset through ToPosition(). Changes come the other way, from
// RunningTextChanged through Send().
class LogViewAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessible::ActivationObserver {
  public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {
        // The caret moves in the middle of an edit, before the log has marked its breaks; where
        // it is, is told once the edit is done.
        QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, view,
                         [this] { QueueCaret(); });
        QAccessible::installActivationObserver(this);
        // The observer hears only of later changes, so the present state is passed in once by
        // hand; otherwise a log created while a screen reader already runs would stay silent.
        accessibilityActiveChanged(QAccessible::isActive());
    }
    ~LogViewAccessible() override { QAccessible::removeActivationObserver(this); }

    // The log works out its changes in running-text offsets only while this listens, and this
    // listens only while assistive technology does.
    void accessibilityActiveChanged(bool active) override {
        // A live connection counts as true, so being told the same state twice does nothing.
        // Without this a second connection would send every change twice.
        if (active == static_cast<bool>(told_)) return;
        if (!active) {
            QObject::disconnect(told_);
            told_ = {};
            return;
        }
        told_ = QObject::connect(Log(), &LogView::RunningTextChanged, Log(),
                                 [this](int offset, const QString& removed, const QString& added) {
                                     // A replacement carries both texts at one offset. The removal
                                     // goes first, so that the insertion's offset fits the text as
                                     // the listener then knows it.
                                     if (!removed.isEmpty()) {
                                         QAccessibleTextRemoveEvent event(Log(), offset, removed);
                                         Send(event);
                                     }
                                     if (!added.isEmpty()) {
                                         QAccessibleTextInsertEvent event(Log(), offset, added);
                                         Send(event);
                                     }
                                     QueueCaret();
                                 });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the text interface's part of this object. With several base classes that
        // part has its own address, and a plain `this` turned into void* would point to the wrong
        // one.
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
        // Builds a copy of the whole log, which can be megabytes; the offset functions below fetch
        // only the part asked for.
        if (t == QAccessible::Value) return Log()->Text();
        return QAccessibleWidget::text(t);
    }

    // The running text and positions in it.
    QString text(int startOffset, int endOffset) const override {
        return Log()->TextBetween(startOffset, endOffset);
    }
    int characterCount() const override { return Log()->Length(); }
    int cursorPosition() const override { return ToOffset(Log()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor c = Log()->textCursor();
        // Moving without KeepAnchor also drops any selection.
        c.setPosition(ToPosition(position));
        Log()->setTextCursor(c);
    }
    int selectionCount() const override { return Log()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor c = Log()->textCursor();
        // The log has at most one selection, so any index but 0 reports an empty range at 0, as
        // does a caret without a selection.
        if (index != 0 || !c.hasSelection()) return;
        *startOffset = ToOffset(c.selectionStart());
        *endOffset = ToOffset(c.selectionEnd());
    }
    void addSelection(int startOffset, int endOffset) override {
        // There is no second selection to add, so the new one replaces the old.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor c = Log()->textCursor();
        c.clearSelection();
        Log()->setTextCursor(c);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor c = Log()->textCursor();
        c.setPosition(ToPosition(startOffset));
        // The caret ends up at `endOffset` and the anchor at `startOffset`, so a start behind the
        // end makes a selection that runs backwards.
        c.setPosition(ToPosition(endOffset), QTextCursor::KeepAnchor);
        Log()->setTextCursor(c);
    }
    QRect characterRect(int offset) const override {
        QTextCursor c(Log()->document());
        c.setPosition(ToPosition(offset));
        QRect r = Log()->cursorRect(c);
        // cursorRect() gives the caret's thin rectangle, so it is widened to at least an average
        // character.
        r.setWidth(std::max(r.width(), Log()->fontMetrics().averageCharWidth()));
        return QRect(Log()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Log()->viewport()->mapFromGlobal(point);
        // cursorForPosition() would give the nearest character even for a point outside the
        // viewport, so such points are turned away first.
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
    // A line is a line as the log shows it; other boundaries are found in the text round the
    // offset.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        // NoBoundary means the whole text, so it is answered from this interface; the window in
        // Near() would pass off a few thousand characters as the whole.
        if (type == QAccessible::NoBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        if (type == QAccessible::LineBoundary) return Line(offset, -1, startOffset, endOffset);
        return Near(offset, type, startOffset, endOffset,
                    &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        if (type == QAccessible::NoBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        if (type == QAccessible::LineBoundary) return Line(offset, 1, startOffset, endOffset);
        return Near(offset, type, startOffset, endOffset,
                    &QAccessibleTextInterface::textAfterOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        if (type == QAccessible::NoBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        if (type == QAccessible::LineBoundary) return Line(offset, 0, startOffset, endOffset);
        return Near(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textAtOffset);
    }

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        // An empty answer with a range over the whole text tells the reader that the log is one
        // run without formatting, so one question covers every offset.
        return {};
    }

  private:
    LogView* Log() const { return static_cast<LogView*>(widget()); }

    using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                        int*) const;
    QString Near(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset,
                 Query query) const {
        const Around around(Log(), offset);
        // The query runs on the window, with the offset counted from its start. For offset 10000
        // the base is 5904 and the question is asked at 4096; a word found at 4090 to 4098 is
        // reported as 9994 to 10002. A negative result means nothing was found and must stay
        // negative, hence the checks below.
        const QString found = (around.*query)(offset - around.base, type, startOffset, endOffset);
        if (*startOffset >= 0) *startOffset += around.base;
        if (*endOffset >= 0) *endOffset += around.base;
        return found;
    }

    // The shown line that holds `offset`, or the one `step` lines before or after it.
    QString Line(int offset, int step, int* startOffset, int* endOffset) const {
        *startOffset = *endOffset = -1;
        const QTextDocument* doc = Log()->document();
        const int position = ToPosition(std::clamp(offset, 0, characterCount()));
        QTextBlock block = doc->findBlock(position);
        auto layout = [doc](const QTextBlock& b) {
            // The plain text layout lays blocks out only when needed. Asking for the rectangle
            // forces that, as a block not yet laid out would count no lines.
            doc->documentLayout()->blockBoundingRect(b);
            return b.layout();
        };
        const QTextLine at = layout(block)->lineForTextPosition(position - block.position());
        int line = at.isValid() ? at.lineNumber() : 0;
        line += step;
        while (block.isValid() && line < 0) {
            block = block.previous();
            if (block.isValid()) line += layout(block)->lineCount();
        }
        while (block.isValid() && line >= layout(block)->lineCount()) {
            line -= layout(block)->lineCount();
            block = block.next();
        }
        // The step led past the first or last line of the log; both offsets are still -1.
        if (!block.isValid()) return {};
        const QTextLine shown = block.layout()->lineAt(line);
        *startOffset = ToOffset(block.position() + shown.textStart());
        *endOffset = *startOffset + shown.textLength();
        return Log()->TextBetween(*startOffset, *endOffset);
    }

    int ToOffset(int position) const { return Log()->Offset(position); }
    int ToPosition(int offset) const { return Log()->Position(offset); }

    void QueueCaret() {
        // Several caret moves before the timer fires make one event, and nothing is queued while
        // no assistive technology listens.
        if (caretQueued_ || !QAccessible::isActive()) return;
        caretQueued_ = true;
        QTimer::singleShot(0, Log(), [face = QPointer<LogView>(Log()), this] {
            if (!face) return;
            // Cleared before sending, so that a caret move set off by the event itself is queued
            // again. The position is read only now, so it is the latest one.
            caretQueued_ = false;
            QAccessibleTextCursorEvent moved(Log(), cursorPosition());
            Send(moved);
        });
    }

    void Send(QAccessibleEvent& event) {
        // FilterLogEvents would drop these events as it drops the document's own, so the earlier
        // handler, or none, stands in for the one call and the current handler is put back after
        // it.
        const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(previousHandler);
        QAccessible::updateAccessibility(&event);
        QAccessible::installUpdateHandler(mine);
    }

    bool caretQueued_ = false;
    QMetaObject::Connection told_;
};

}  // namespace

QAccessibleInterface* NewLogViewAccessible(LogView* view) {
    // Runs once for the process, however many logs there are. Installing a second time would
    // return FilterLogEvents as the previous handler, and it would then call itself without end.
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(FilterLogEvents);
        return true;
    }();
    (void)installed;
    return new LogViewAccessible(view);
}

}  // namespace quillmoor
