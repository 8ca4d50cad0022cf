// The help page's command-line chapter against the verb table as the
// command line itself tells it (--help, VERB --help): every verb has its
// section, and every option of a verb is in that section. A verb or an
// option added without its help text fails here. The contents list links to
// every chapter.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_run.h"

namespace df::test {
namespace {

std::string helpPage() { return textOf(std::string(DF_SOURCE_DIR) + "/help/help.html"); }

// The text from `start` up to the next `end`, or "" when `start` is not there.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return "";
    const std::size_t to = text.find(end, from + start.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The verbs of "diskferry-cli --help": each line of its "Verbs:" block, its
// lower-case words before the operands ("zx ls IMAGE" gives {"zx", "ls"}).
std::vector<std::vector<std::string>> verbsOfHelp() {
    const Ran top = cli({"--help"});
    std::vector<std::vector<std::string>> verbs;
    bool in = false;
    for (const std::string& line : lines(top.out)) {
        if (line == "Verbs:") in = true;
        else if (in && line.empty()) break;
        else if (in) {
            std::istringstream words(line);
            std::vector<std::string> name;
            for (std::string w; words >> w && std::regex_match(w, std::regex("[a-z][a-z0-9-]*"));) name.push_back(w);
            verbs.push_back(name);
        }
    }
    return verbs;
}

// The option names of "diskferry-cli VERB --help": the first word of each
// line of its "Options:" block.
std::vector<std::string> optionsOf(const std::vector<std::string>& verb) {
    std::vector<std::string> args = verb;
    args.push_back("--help");
    const std::vector<std::string> text = lines(cli(args).out);
    std::vector<std::string> options;
    bool in = false;
    for (const std::string& line : text) {
        if (line == "Options:") in = true;
        else if (in && !line.empty()) options.push_back(line.substr(line.find_first_not_of(' '), line.find(' ', 2) - 2));
    }
    return options;
}

std::string joined(const std::vector<std::string>& words, const std::string& by) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : by) + w;
    return s;
}

// The verb table has the verbs this release ships: the parsing above must
// find them all (a hand-written list, so a parse that finds nothing fails).
TEST(HelpPage, TheVerbListIsReadWhole) {
    std::set<std::string> got;
    for (const auto& v : verbsOfHelp()) got.insert(joined(v, " "));
    for (const char* v : {"identify", "scan", "convert", "stt-report", "image", "write", "pic", "ls", "get", "put",
                          "mkdir", "zx ls", "zx get", "zx put", "zx rm", "sam ls", "sam get"})
        EXPECT_TRUE(got.count(v)) << v;
    EXPECT_EQ(optionsOf({"zx", "get"}),
              (std::vector<std::string>{"--side", "--bin", "-d", "--force", "--json", "-q", "-v", "--help"}));
}

TEST(HelpPage, TheCommandLineChapterHasEveryVerbAndOption) {
    const std::string chapter = between(helpPage(), "<h2 id=\"command-line\">", "<h2");
    ASSERT_FALSE(chapter.empty()) << "help.html has no chapter <h2 id=\"command-line\">";
    for (const auto& verb : verbsOfHelp()) {
        const std::string id = "cli-" + joined(verb, "-");
        EXPECT_NE(chapter.find("<li><a href=\"#" + id + "\">" + joined(verb, " ") + "</a></li>"), std::string::npos)
            << "no link to " << id;
        const std::string section = between(chapter, "<h3 id=\"" + id + "\">", "<h3");
        ASSERT_FALSE(section.empty()) << "no section <h3 id=\"" << id << "\">";
        EXPECT_NE(section.find("<code>diskferry-cli " + joined(verb, " ")), std::string::npos) << id;
        for (const std::string& option : optionsOf(verb))
            EXPECT_NE(section.find("<tr><td><code>" + option), std::string::npos) << id << " lacks " << option;
    }
}

// Every chapter (h2 with an id) is in the contents list, in page order.
TEST(HelpPage, TheContentsListLinksEveryChapter) {
    const std::string page = helpPage();
    const std::string contents = between(page, "<h2 id=\"contents\">", "</ul>");
    ASSERT_FALSE(contents.empty());
    std::string want;
    const std::regex h2("<h2 id=\"([a-z0-9-]+)\">([^<]*)</h2>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), h2); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "contents") want += "<li><a href=\"#" + (*it)[1].str() + "\">" + (*it)[2].str() + "</a></li>\n";
    EXPECT_EQ(contents.substr(contents.find("<li>")), want);
    const std::regex anyH2("<h2");
    EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), anyH2), std::sregex_iterator()), 10);
}

}  // namespace
}  // namespace df::test
