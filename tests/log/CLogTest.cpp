#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include <chrono>

#include <gtest/gtest.h>

#include "CLog.h"
#ifndef _WIN32
#include "ChildExit.h"
#include "FileSizeLimit.h"
#endif
#include "LogLine.h"
#include "TempTree.h"

using namespace testtree;

namespace {

struct Received {
    std::vector<std::string> lines;
    std::string filePath; // when set, the file's content at each call
    // Stays in step with lines as long as filePath is set before the first Log, because a file
    // that does not exist is recorded as an empty string.
    std::vector<std::string> fileAtCall;
};

// The log hands callbackData back as the context, here the fixture's Received. Reading the file
// during the call, not after it, is what lets a test see whether the write came first.
void Receive(void* context, const char* line) {
    auto* received = static_cast<Received*>(context);
    received->lines.emplace_back(line);
    if (!received->filePath.empty()) {
        received->fileAtCall.push_back(exists(received->filePath) ? readFile(received->filePath)
                                                                  : std::string());
    }
}

class CLogTest : public testing::Test {
protected:
    void SetUp() override {
        CLog::Destroy();
        log = CLog::Instance();
        log->callback = Receive;
        log->callbackData = &received;
    }
    // The log holds a plain pointer to received, a member of this fixture, so the instance has to
    // go before the fixture does.
    void TearDown() override { CLog::Destroy(); }

    static std::string Message(const std::string& line) { return testtree::LogMessage(line); }

    TempDir tmp;
    CLog* log = nullptr;
    Received received;
};

} // namespace

TEST_F(CLogTest, LineIsTimestampTwoBlanksAndTheFormattedMessage) {
    log->Log("File %s deleted", "/p/a.obj");
    log->Log("Failed to delete %s with status %d", "/p/CVS", -3);
    ASSERT_EQ(received.lines.size(), 2u);
    EXPECT_EQ(Message(received.lines[0]), "File /p/a.obj deleted");
    EXPECT_EQ(Message(received.lines[1]), "Failed to delete /p/CVS with status -3");
}

// Byte for byte: each line in the file ends with CR LF on Windows, with LF on Linux.
TEST_F(CLogTest, FileGetsTheLineWithItsLineEndBeforeTheReceiverGetsItWithout) {
    const std::string path = tmp / "app.log";
    // Content from before SetFile shows that the log appends and does not truncate.
    touch(path, "earlier run\n");
    ASSERT_EQ(log->SetFile(path), 0);
    received.filePath = path;

    log->Log("Application started");
    // The percent sign comes in through an argument; it would be garbled if the finished message
    // were used as a format string again.
    log->Log("File %s deleted", "/p/100%.obj");

    const std::string content = readFile(path);
    ASSERT_EQ(received.lines.size(), 2u);
    const std::string end(kLogLineEnd);
    EXPECT_EQ(content, "earlier run\n" + received.lines[0] + end + received.lines[1] + end);
    EXPECT_EQ(Message(received.lines[1]), "File /p/100%.obj deleted");
    // At each receiver call, the line is already in the file.
    EXPECT_EQ(received.fileAtCall[0], "earlier run\n" + received.lines[0] + end);
    EXPECT_EQ(received.fileAtCall[1], content);
}

TEST_F(CLogTest, LongMessageIsCutAt996Characters) {
    const std::string path = tmp / "app.log";
    log->SetFile(path);
    const std::string message(2000, 'm');
    log->Log("%s", message.c_str());
    ASSERT_EQ(received.lines.size(), 1u);
    EXPECT_EQ(received.lines[0].size(), 25u + 996u);
    EXPECT_EQ(Message(received.lines[0]), std::string(996, 'm'));
    const std::string content = readFile(path);
    EXPECT_EQ(content, received.lines[0] + std::string(kLogLineEnd));

    received.lines.clear();
    log->Log("%s", std::string(996, 'k').c_str()); // exactly fits
    EXPECT_EQ(Message(received.lines[0]), std::string(996, 'k'));
}

#ifndef _WIN32 // a full disk through the file size limit of a child process: Linux only
TEST_F(CLogTest, WriteCutShortByAFullDiskIsTakenBackSoTheFileHoldsOnlyWholeLines) {
    const std::string path = tmp / "app.log";
    const std::string earlier = "earlier run\n";
    touch(path, earlier);
    const size_t lineSize = testtree::kLogPrefixLength + 40 + 1;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for one more line and half of the next: the disk fills within the second line.
        FileSizeLimit limit(earlier.size() + lineSize + lineSize / 2);
        log->SetFile(path);
        for (char c : {'a', 'b', 'c'}) {
            log->Log("%s", std::string(40, c).c_str());
        }
        testtree::ExitChild(received.lines.size() == 3 ? 0
                                                       : 1); // the receiver still gets every line
    }
    int status = 0;
    ASSERT_TRUE(testtree::EndedWithin(child, std::chrono::seconds(60), status))
        << "the child still ran after 60 s, and was ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string content = readFile(path);
    ASSERT_EQ(content.size(), earlier.size() + lineSize) << content;
    EXPECT_EQ(content.substr(content.size() - 41), std::string(40, 'a') + "\n");

    // With room again, the next line starts on a line of its own.
    log->SetFile(path);
    log->Log("room again");
    content = readFile(path);
    EXPECT_EQ(content.substr(earlier.size() + lineSize), received.lines.back() + "\n");
    EXPECT_EQ(Message(received.lines.back()), "room again");
}
#endif

#ifndef _WIN32 // FIFOs: Linux only
// In a child process, so that an open that waits fails the test within its deadline instead of
// hanging the suite.
TEST_F(CLogTest, FifoAsLogFileAtStartOrSwappedInLaterIsLeftOutWithoutWaiting) {
    const std::string path = tmp / "app.log";
    const std::string fifo = tmp / "fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        failures += log->SetFile(path) == -1 ? 0 : 1; // a FIFO is no log file
        log->Log("into no file");
        unlink(path.c_str());
        failures += log->SetFile(path) == 0 ? 0 : 2;
        log->Log("first");
        // The log file swapped for a FIFO while the program runs: that line is left out.
        failures +=
            mkfifo(fifo.c_str(), 0644) == 0 && rename(fifo.c_str(), path.c_str()) == 0 ? 0 : 4;
        log->Log("while a FIFO");
        failures += unlink(path.c_str()) == 0 ? 0 : 8;
        log->Log("second");
        failures += received.lines.size() == 4 ? 0 : 16; // the receiver gets every line
        ExitChild(failures);
    }
    int status = 0;
    if (!EndedWithin(child, std::chrono::seconds(5), status)) {
        FAIL() << "the log still waited after 5 s";
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string content = readFile(path);
    EXPECT_EQ(content.find("first"), std::string::npos) << content; // in the file removed
    EXPECT_EQ(content.find("FIFO"), std::string::npos) << content;
    EXPECT_EQ(Message(content.substr(0, content.size() - 1)), "second") << content;
}
#endif

TEST_F(CLogTest, SetFileCreatesTheFileAtOnce) {
    const std::string path = tmp / "new.log";
    EXPECT_EQ(log->SetFile(path), 0);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(CLogTest, MissingDirectoryFailsThenWorksOnceItExists) {
    const std::string path = tmp / "later/app.log";
    EXPECT_EQ(log->SetFile(path), -1);
    // The path is kept although the open failed, which lets a later Log create the file once the
    // directory exists.
    EXPECT_EQ(log->FilePath(), path);
    log->Log("lost to the file");
    EXPECT_EQ(received.lines.size(), 1u);
    EXPECT_FALSE(exists(path));

    mkdirp(tmp / "later");
    log->Log("kept");
    ASSERT_EQ(received.lines.size(), 2u);
    EXPECT_EQ(readFile(path), received.lines[1] + std::string(kLogLineEnd));
}

TEST_F(CLogTest, EmptyPathStopsFileOutputButNotTheReceiver) {
    const std::string path = tmp / "app.log";
    log->SetFile(path);
    log->Log("one");
    EXPECT_EQ(log->SetFile(""), 0);
    log->Log("two");
    EXPECT_EQ(readFile(path), received.lines[0] + std::string(kLogLineEnd));
    EXPECT_EQ(received.lines.size(), 2u);
}

TEST_F(CLogTest, SameMillisecondKeepsCallOrder) {
    const std::string path = tmp / "app.log";
    log->SetFile(path);
    // Lines until two neighbours share their millisecond (their 23-character stamp), which a few
    // dozen lines do on any machine; the messages' own order ("line 10" before "line 9") is not
    // the call order, so that a sort by anything but the call shows.
    auto stamp = [](const std::string& line) { return line.substr(0, 23); };
    auto sharesAMillisecond = [&] {
        for (std::size_t i = 1; i < received.lines.size(); ++i) {
            if (stamp(received.lines[i]) == stamp(received.lines[i - 1])) {
                return true;
            }
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int logged = 0;
    do {
        for (int i = 0; i < 20; ++i, ++logged) {
            log->Log("line %d", logged);
        }
    } while (!sharesAMillisecond() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(sharesAMillisecond()) << logged << " lines in 5 s, no two in one millisecond";

    std::string expected;
    ASSERT_EQ(received.lines.size(), static_cast<std::size_t>(logged));
    for (int i = 0; i < logged; ++i) {
        EXPECT_EQ(Message(received.lines[i]), "line " + std::to_string(i));
        expected += received.lines[i] + std::string(kLogLineEnd);
    }
    EXPECT_EQ(readFile(path), expected);
}

TEST(CLogInstance, DestroyGivesAFreshInstanceAndNoFileOrReceiverMeansNoEffect) {
    TempDir tmp;
    CLog* first = CLog::Instance();
    EXPECT_EQ(first, CLog::Instance());
    first->SetFile(tmp / "x.log");
    first->callback = [](void*, const char*) { FAIL() << "old receiver called"; };
    CLog::Destroy();
    CLog::Destroy(); // a second Destroy is harmless

    CLog* fresh = CLog::Instance();
    EXPECT_EQ(fresh->callback, nullptr);
    EXPECT_EQ(fresh->callbackData, nullptr);
    EXPECT_EQ(fresh->FilePath(), "");
    fresh->Log("nowhere");
    // SetFile created x.log. That it is the only file and still empty shows that the fresh
    // instance wrote nowhere.
    EXPECT_EQ(listDir(tmp.path()), std::vector<std::string>{"x.log"});
    EXPECT_EQ(readFile(tmp / "x.log"), "");
    CLog::Destroy();
}
