// The manual page against the program: each command of the page's synopsis takes the options that
// --help shows it with, and the page names every option that --help does (and --help itself).
#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <string>

#include "map_tool_run.h"

namespace quillmoor::maptest {
namespace {

using Options = std::set<std::string>;

// Every option written in `text`: a dash or two and a word, not part of a longer word.
Options OptionsIn(const QString& text) {
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    Options found;
    for (const auto& match : option.globalMatch(text))
        found.insert(match.captured().toStdString());
    return found;
}

// The page's roff source with its escaped dashes as plain ones.
QString PageText() {
    QFile page(QStringLiteral(QUILLMOOR_MAP_PAGE));
    if (!page.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// Command -> its options, from the usage lines "quillmoor-map COMMAND ..." of --help.
std::map<std::string, Options> HelpCommands(const QString& help) {
    static const QRegularExpression usage(
        QStringLiteral("^(?:usage:)?\\s*quillmoor-map (\\w+)(.*)$"),
        QRegularExpression::MultilineOption);
    std::map<std::string, Options> commands;
    for (const auto& match : usage.globalMatch(help))
        commands[match.captured(1).toStdString()] = OptionsIn(match.captured(2));
    return commands;
}

// Command -> its options, from the synopsis: one ".B quillmoor-map COMMAND" line and what follows
// it up to the next ".br".
std::map<std::string, Options> PageCommands(const QString& page) {
    const qsizetype from = page.indexOf(QStringLiteral(".SH SYNOPSIS"));
    const qsizetype to = page.indexOf(QStringLiteral(".SH"), from + 1);
    std::map<std::string, Options> commands;
    if (from < 0 || to < 0) return commands;
    static const QRegularExpression first(QStringLiteral("^\\.B quillmoor-map (\\w+)"));
    for (const QString& entry : page.mid(from, to - from).split(QStringLiteral("\n.br\n"))) {
        const QString body = entry.mid(entry.indexOf(QStringLiteral(".B quillmoor-map")));
        const auto match = first.match(body);
        if (match.hasMatch()) commands[match.captured(1).toStdString()] = OptionsIn(body.mid(16));
    }
    return commands;
}

TEST(MapManPage, NamesTheCommandsAndOptionsThatHelpLists) {
    const ToolRun help = RunMapTool({"--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    const QString helpText = QString::fromStdString(help.output);
    const QString page = PageText();
    ASSERT_FALSE(page.isEmpty()) << "cannot read " << QUILLMOOR_MAP_PAGE;

    std::map<std::string, Options> fromHelp = HelpCommands(helpText);
    ASSERT_FALSE(fromHelp.empty()) << help.output;
    EXPECT_EQ(PageCommands(page), fromHelp);

    // The usage leaves --help out; the page names it.
    Options helpOptions = OptionsIn(helpText);
    helpOptions.insert("--help");
    EXPECT_EQ(OptionsIn(page), helpOptions);
}

}  // namespace
}  // namespace quillmoor::maptest
