// bmp2pam: the picture as PAM, its size alone, or the load's error.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "BmpWriter.h"
#include "ChildProcess.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class Bmp2Pam : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("bmp2pam-test-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Path(const std::string& name) const { return folder_ / name; }

    Outcome Bmp2pam(const std::string& arguments) const {
        const std::string command =
            std::string(BMP2PAM_PATH) + " " + arguments + " >" + Path("out").string() + " 2>" + Path("err").string();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(Path("out")), FileText(Path("err"))};
    }

private:
    fs::path folder_;
};

TEST_F(Bmp2Pam, WritesThePictureAsOpaqueRgba) {
    const bmpwriter::BmpLayout layout{.width = 2, .height = 1, .bitsPerPixel = 24};
    bmpwriter::WriteBytes(Path("p.bmp"), bmpwriter::Encode(layout, {0x102030, 0xA0B0C0}));
    const Outcome run = Bmp2pam(Path("p.bmp"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                   "\x10\x20\x30\xFF\xA0\xB0\xC0\xFF"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Bmp2pam("--info " + Path("p.bmp").string()).out, "2 1\n");
}

TEST_F(Bmp2Pam, EmptyFileIsAnEmptyPicture) {
    bmpwriter::WriteBytes(Path("empty.bmp"), {});
    const Outcome run = Bmp2pam(Path("empty.bmp"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "P7\nWIDTH 0\nHEIGHT 0\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
}

TEST_F(Bmp2Pam, ReportsTheLoadsErrorAndFails) {
    bmpwriter::WriteBytes(Path("short.bmp"), std::vector<std::uint8_t>(5, 'B'));
    const std::string missing = Path("missing.bmp").string();
    struct Case {
        std::string arguments;
        std::string err;
    };
    for (const Case& c : {Case{missing, "EFOpenError: Cannot open file " + missing + "\n"},
                          Case{"--info " + Path("short.bmp").string(), "EReadError: Stream read error\n"}}) {
        const Outcome run = Bmp2pam(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(Bmp2pam("").status, 2);  // usage
}

}  // namespace
