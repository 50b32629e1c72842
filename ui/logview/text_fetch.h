// Where the log gets the text of a paste or a drop from when it must not wait for it: another
// program holds the clipboard, and it may answer slowly, hand over a hundred megabytes, or never
// answer at all. A fetcher asks for the text elsewhere (on a thread of its own) and hands it to
// the log later, on the log's own thread, or says why nothing came.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quillmoor {

// What is pasted from: the clipboard (Ctrl+V, Shift+Insert, the menu), the primary selection
// (the middle button) or the data of a drop from another program.
enum class TextFrom { Clipboard, Selection, Drop };

struct FetchedText {
    enum class Outcome {
        Text,      // `text` is what was pasted (it may be empty)
        Nothing,   // nobody offered text
        TooLong,   // more than the log may take: nothing is pasted
        NoAnswer,  // the other program did not answer in time: nothing is pasted
    };
    Outcome outcome = Outcome::Nothing;
    QString text;
};

// One fetch under way; destroying it gives it up, and its answer never comes.
class TextFetch {
  public:
    virtual ~TextFetch() = default;
};

class TextFetcher {
  public:
    virtual ~TextFetcher() = default;
    // Starts fetching the text offered by `from`, no more than `maxCharacters` of it. `done` is
    // called once, on the thread of `context`, unless the fetch or `context` is gone by then.
    virtual std::unique_ptr<TextFetch> Start(TextFrom from, qsizetype maxCharacters,
                                             QObject* context,
                                             std::function<void(const FetchedText&)> done) = 0;
};

}  // namespace quillmoor
