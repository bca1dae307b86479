/*
 * Checks the progress line of long passes in its two halves. ProgressCount counts records and
 * decides by elapsed time when to tell its Progress, and it clears the line when it goes out of
 * scope if it has shown one. TerminalProgress writes the line, but only to a terminal.
 */
#include "core/progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/progress_lines.h"

namespace {

using Lines = core_test::ProgressLines;

// Reads until read returns 0 or fails. The writing end must be closed first, or the last read
// waits for ever; a pipe then gives 0, and a pseudo-terminal on Linux gives an error, which also
// ends the loop.
std::string readAll(int fd) {
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
}

}  // namespace

TEST(Progress, NumbersAreGroupedByThrees) {
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {250000, "250,000"}, {1000000, "1,000,000"}, {12345678, "12,345,678"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(core::groupedNumber(n), text) << n;
}

// The inner blocks matter: the destructor of ProgressCount does the clearing, so cleared is
// checked after each block.
TEST(Progress, AShortPassSaysNothingALongOneSaysHowFarAndTheLineGoes) {
    Lines to;
    {
        core::ProgressCount line(&to, "Migrando", 5000);
        line.add(1000);
        EXPECT_TRUE(to.shown.empty());
    }
    EXPECT_EQ(to.cleared, 0);
    {
        core::ProgressCount line(&to, "Migrando", 5000);
        line.add(1000);
        // Waits past the delay before the first line. The next line then says 2,000, since the
        // records added in silence were counted too.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        line.add(1000);
        ASSERT_EQ(to.shown.size(), 1u);
        EXPECT_EQ(to.shown[0], "Migrando 2,000 de 5,000 registros");
        line.add(1000);   // within a tenth of a second of the last line
        EXPECT_EQ(to.shown.size(), 1u);
    }
    EXPECT_EQ(to.cleared, 1);
    core::ProgressCount none(nullptr, "Migrando", 10);   // nobody to tell: counts only
    none.add(10);
    EXPECT_EQ(none.done(), 10u);
}

// On a terminal the line is rewritten in place and wiped at the end; into a pipe (a log)
// nothing is written.
TEST(Progress, ATerminalGetsTheLineInPlaceAPipeNothing) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::FILE* toPipe = fdopen(pipeFds[1], "w");
    {
        core::TerminalProgress p(toPipe);
        p.show("Migrando 1 de 2 registros");
        p.clear();
    }
    // fdopen took over the descriptor, so this closes the pipe's writing end and only the reading
    // end is left to close by hand.
    std::fclose(toPipe);
    EXPECT_EQ(readAll(pipeFds[0]), "");
    close(pipeFds[0]);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* toTerminal = fdopen(slave, "w");
    {
        core::TerminalProgress p(toTerminal);
        p.show("Migrando 1 de 2 registros");
        p.clear();
    }
    std::fclose(toTerminal);
    // Show returns to column one, writes the text and erases the rest of the line, so a shorter
    // text leaves no tail; clear returns and erases.
    EXPECT_EQ(readAll(master), "\rMigrando 1 de 2 registros\x1b[K\r\x1b[K");
    close(master);
}
