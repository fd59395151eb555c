// bmp2pam: the picture as PAM, its size alone, or the load's error.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BmpWriter.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class Bmp2Pam : public testing::Test {
protected:
    fs::path Path(const std::string& name) const { return scratch_.Path() / name; }

    // Its standard output, read as it comes, and its standard error, which a
    // shell sends to a file of its own: the shell's command is fixed, and the
    // file's name and the tool's arguments reach it as arguments of its own.
    Outcome Bmp2pam(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {"sh", "-c", "exec \"$@\" 2>\"$0\"", Path("err").string(), BMP2PAM_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess tool({.command = command, .captureOutput = true});
        const std::string out = tool.ReadOutput();
        const std::optional<int> status = tool.WaitForExit(std::chrono::seconds(30));
        const int exitStatus = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        return {exitStatus, out, FileText(Path("err"))};
    }

private:
    ScratchFolder scratch_;
};

TEST_F(Bmp2Pam, WritesThePictureAsOpaqueRgba) {
    const bmpwriter::BmpLayout layout{.width = 2, .height = 1, .bitsPerPixel = 24};
    bmpwriter::WriteBytes(Path("two pixels.bmp"), bmpwriter::Encode(layout, {0x102030, 0xA0B0C0}));
    const Outcome run = Bmp2pam({Path("two pixels.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                   "\x10\x20\x30\xFF\xA0\xB0\xC0\xFF"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Bmp2pam({"--info", Path("two pixels.bmp")}).out, "2 1\n");
}

TEST_F(Bmp2Pam, EmptyFileIsAnEmptyPicture) {
    bmpwriter::WriteBytes(Path("empty.bmp"), {});
    const Outcome run = Bmp2pam({Path("empty.bmp")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "P7\nWIDTH 0\nHEIGHT 0\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
}

TEST_F(Bmp2Pam, ReportsTheLoadsErrorAndFails) {
    bmpwriter::WriteBytes(Path("short.bmp"), std::vector<std::uint8_t>(5, 'B'));
    const std::string missing = Path("missing.bmp").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    for (const Case& c : {Case{{missing}, "EFOpenError: Cannot open file " + missing + "\n"},
                          Case{{"--info", Path("short.bmp")}, "EReadError: Stream read error\n"}}) {
        const Outcome run = Bmp2pam(c.arguments);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_EQ(run.out, "") << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(Bmp2pam({}).status, 2);  // usage
}

}  // namespace
