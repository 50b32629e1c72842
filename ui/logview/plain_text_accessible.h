// A text and nothing else, as assistive technology asks about it: no caret, no selection, no
// attributes, no place on the screen. The toolkit's own word, sentence and line boundaries work
// on it, which is what the log borrows it for.
#pragma once

#include <QAccessibleInterface>
#include <QString>
#include <utility>

namespace quillmoor {

class PlainTextAccessible : public QAccessibleTextInterface {
  public:
    explicit PlainTextAccessible(QString text) : text_(std::move(text)) {}

    QString text(int startOffset, int endOffset) const override {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return {};
    }

  private:
    QString text_;
};

}  // namespace quillmoor
