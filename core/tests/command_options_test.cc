// The reader of every command's line: its options, "--", the help and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/command_options.h"

namespace {

// Flat form of what the reader returns, so that one table of cases can compare runs, help and
// refusals alike.
struct Read {
    int status = -1;   // -1: the line runs
    std::vector<std::string> arguments, options;
};

// Puts a program name in front of the words, as main would receive them, and flattens the reader's
// variant: an int becomes the status with both lists empty, anything else keeps -1 and copies the
// lists.
Read read(std::vector<std::string> words) {
    words.insert(words.begin(), "cmd");
    std::vector<char*> argv;
    // The pointers go into the strings of words, so words must not grow after this loop and must
    // outlive the call.
    for (std::string& w : words) argv.push_back(w.data());
    const core::CommandSyntax syntax{"cmd", [](std::FILE*) {}, {"--reemplazar", "--solo-plantillas"}, 1, 2};
    const auto line = core::readArguments(static_cast<int>(argv.size()), argv.data(), syntax);
    if (const int* code = std::get_if<int>(&line)) return {*code, {}, {}};
    const core::CommandArguments& a = std::get<core::CommandArguments>(line);
    return {-1, a.arguments, a.options};
}

// Status 0 is the help and 2 a refusal. In the help case the unknown --nada and the three
// arguments would each give 2 alone, yet --help gives 0; after "--" the same word is a plain
// argument.
TEST(CommandOptions, OptionsArgumentsHelpAndRefusals) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        int status;
        std::vector<std::string> arguments, options;
    };
    const Case cases[] = {
        {"arguments alone", {"raiz"}, -1, {"raiz"}, {}},
        {"an option anywhere, once", {"--reemplazar", "raiz", "--reemplazar"}, -1, {"raiz"}, {"--reemplazar"}},
        {"after --, a word that looks like an option", {"--", "-raiz", "--help"}, -1, {"-raiz", "--help"}, {}},
        {"a lone - is an argument", {"-"}, -1, {"-"}, {}},
        {"the help wins over everything", {"--nada", "--help", "a", "b", "c"}, 0, {}, {}},
        {"-h", {"-h"}, 0, {}, {}},
        {"an unknown option", {"raiz", "--reemplaza"}, 2, {}, {}},
        {"no argument", {"--reemplazar"}, 2, {}, {}},
        {"one too many", {"a", "b", "c"}, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.arguments, c.arguments);
        EXPECT_EQ(r.options, c.options);
    }
}

}  // namespace
