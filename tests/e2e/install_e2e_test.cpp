// The viewer as a desktop installs it: `cmake --install` under a prefix of
// our choosing, and the Debian package cpack makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Poll.h"
#include "ViewerSession.h"
#include "support/ChildProcess.h"
#include "support/ColumnCode.h"
#include "support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Width and height from a PNG file's header, or nothing when it is not a PNG.
std::optional<std::pair<int, int>> PngSize(const fs::path& file) {
    const std::string bytes = FileText(file).substr(0, 24);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    const auto bigEndian = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return std::pair{bigEndian(16), bigEndian(20)};
}

// The keys of a desktop entry's main group and their values, as written.
std::map<std::string, std::string> DesktopEntryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    bool inMainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) {
            inMainGroup = line == "[Desktop Entry]";
        } else if (const std::size_t equals = line.find('='); inMainGroup && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

// The date of the changelog's latest entry as YYYY-MM-DD, from its closing
// line, such as " -- Name <address>  Fri, 18 Dec 2026 16:00:00 +0000".
std::string ChangelogDate(const fs::path& changelog) {
    std::istringstream lines(FileText(changelog));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t weekday = line.rfind(", ");
        if (!line.starts_with(" -- ") || weekday == std::string::npos) continue;
        std::istringstream date(line.substr(weekday + 2));
        int day = 0, year = 0;
        std::string monthName;
        if (!(date >> day >> monthName >> year)) break;
        const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const std::size_t month = months.find(monthName) / 3 + 1;
        std::ostringstream iso;
        iso << std::setfill('0') << std::setw(4) << year << '-' << std::setw(2) << month << '-' << std::setw(2) << day;
        return iso.str();
    }
    return "(no date in " + changelog.string() + ")";
}

// The first line of `text` that holds `part`, from it on; empty where none does.
std::string FirstLineWith(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// Runs a command to its end; "exit status 0" when it succeeded.
std::string Outcome(std::vector<std::string> command, const fs::path& log) {
    const auto status = RunToEnd(
        {.command = std::move(command), .folder = {}, .environment = {}, .output = log, .inheritedFd = -1}, 300s);
    return status ? DescribeWaitStatus(*status) : "still running after 300 s";
}

// What a desktop reads of the program, each file passing its format's checker.
TEST(Installed, PutsProgramDesktopEntryIconsManualAndMetadataUnderThePrefix) {
    const ScratchFolder scratch;
    const fs::path prefix = scratch.Path() / "prefix";
    const fs::path log = scratch.Path() / "install.log";
    ASSERT_EQ(Outcome({CMAKE_PROGRAM, "--install", BUILD_FOLDER, "--prefix", prefix.string()}, log), "exit status 0")
        << FileText(log);

    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/panorama"));
    // A theme takes an icon only at the size its folder names.
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(prefix / "share/icons/hicolor" / folder / "apps/panorama.png"), std::pair(size, size))
            << folder;
    }
    const fs::path entry = prefix / "share/applications/panorama.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(Outcome({"desktop-file-validate", entry.string()}, log), "exit status 0") << FileText(log);
    const std::map<std::string, std::string> keys = DesktopEntryKeys(FileText(entry));
    const std::pair<const char*, const char*> expected[] = {
        {"Type", "Application"},
        {"Name", "Panorama"},
        {"Exec", "panorama"},  // the program takes no arguments: no %f, %u or the like after its name
        {"Icon", "panorama"},
        {"Terminal", "false"},      // a window of its own, no terminal around it
        {"StartupNotify", "true"},  // a launcher shows a busy cursor until the first window is up
        {"Categories", "Graphics;Viewer;"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(keys.contains(key) ? keys.at(key) : "(missing)", value) << key << " in\n" << FileText(entry);
    }

    // The manual page's heading and the metadata's release carry the date of the changelog's latest entry.
    const std::string released = ChangelogDate(fs::path(SOURCE_FOLDER) / "packaging/changelog");
    const fs::path manual = scratch.Path() / "panorama.1";
    EXPECT_EQ(Outcome({"gzip", "-dc", (prefix / "share/man/man1/panorama.1.gz").string()}, manual), "exit status 0");
    const std::string heading = FirstLineWith(FileText(manual), ".TH ");
    EXPECT_TRUE(heading.starts_with(".TH PANORAMA 1 " + released + " ")) << heading << ", released " << released;
    // The metadata, and the desktop entry and icons it names, as a software centre reads them.
    const std::string release =
        FirstLineWith(FileText(prefix / "share/metainfo/org.example.panorama.metainfo.xml"), "<release ");
    EXPECT_NE(release.find(" date=\"" + released + "\""), std::string::npos) << release << ", released " << released;
    EXPECT_EQ(Outcome({"appstreamcli", "validate-tree", "--no-net", "--explain", prefix.string()}, log),
              "exit status 0")
        << FileText(log);
}

TEST(Installed, ProgramReadsThePictureOfTheFolderItIsStartedIn) {
    ViewerSession session(1280, 800);
    const fs::path prefix = session.Scratch() / "prefix";
    const fs::path log = session.Scratch() / "install.log";
    ASSERT_EQ(Outcome({CMAKE_PROGRAM, "--install", BUILD_FOLDER, "--prefix", prefix.string()}, log), "exit status 0")
        << FileText(log);
    fs::copy_file(COLUMNS_PICTURE, session.StartFolder() / "panorama.bmp");

    session.Start(prefix / "bin/panorama");
    const auto window = session.WaitForWindow("Form1", 20s);
    ASSERT_TRUE(window) << session.ProgramOutput();
    EXPECT_FALSE(session.Screen().FindWindow("Panorama")) << "an error box: the picture was not found";
    const bool showsPicture = PollFor(10s, [&] {
        const ScreenArea client = session.Screen().ClientArea(*window);
        const Screenshot corner = session.Screen().Grab({client.x, client.y, 1, 1});
        const auto cell = corner.pixels.empty() ? std::nullopt : ColumnCode::Decode(corner.At(0, 0));
        return cell && cell->column == 0 && cell->row == 0;
    });
    EXPECT_TRUE(showsPicture) << "the picture's top-left corner is not at the client area's";
}

TEST(Package, DebianPackagePassesLintianHoldsTheInstalledFilesAndNeedsTheQtRuntime) {
    const ScratchFolder scratch;
    const fs::path log = scratch.Path() / "cpack.log";
    ASSERT_EQ(Outcome({CPACK_PROGRAM, "--config", std::string(BUILD_FOLDER) + "/CPackConfig.cmake", "-G", "DEB", "-B",
                       scratch.Path().string()},
                      log),
              "exit status 0")
        << FileText(log);
    fs::path package;
    for (const auto& entry : fs::directory_iterator(scratch.Path())) {
        if (entry.path().extension() == ".deb") {
            package = entry.path();
        }
    }
    ASSERT_FALSE(package.empty()) << FileText(log);

    // Neither errors nor warnings, with no one's configuration or overrides hiding any.
    const fs::path lintian = scratch.Path() / "lintian.txt";
    EXPECT_EQ(
        Outcome({"lintian", "--no-cfg", "--no-override", "--fail-on", "error,warning", package.string()}, lintian),
        "exit status 0")
        << FileText(lintian);

    const fs::path depends = scratch.Path() / "depends.txt";
    ASSERT_EQ(Outcome({"dpkg-deb", "--field", package.string(), "Depends"}, depends), "exit status 0");
    for (const char* runtime : {"libqt6core6", "libqt6gui6", "libqt6widgets6"}) {
        EXPECT_NE(FileText(depends).find(runtime), std::string::npos) << FileText(depends);
    }
    EXPECT_EQ(FileText(depends).find("-dev"), std::string::npos) << "a development package: " << FileText(depends);
    // The toolkit's Wayland platform, a plug-in that no library dependency
    // names, is recommended where it carries the toolkit's GNOME frame.
    const fs::path recommends = scratch.Path() / "recommends.txt";
    ASSERT_EQ(Outcome({"dpkg-deb", "--field", package.string(), "Recommends"}, recommends), "exit status 0");
    EXPECT_EQ(FileText(recommends), TOOLKIT_CARRIES_GNOME_FRAME ? "qt6-wayland\n" : "\n") << "Qt " << TOOLKIT_VERSION;

    const fs::path files = scratch.Path() / "files.txt";
    ASSERT_EQ(Outcome({"dpkg-deb", "--contents", package.string()}, files), "exit status 0");
    for (const char* file :
         {"./usr/bin/panorama", "./usr/share/applications/panorama.desktop",
          "./usr/share/icons/hicolor/32x32/apps/panorama.png", "./usr/share/icons/hicolor/256x256/apps/panorama.png",
          "./usr/share/man/man1/panorama.1.gz", "./usr/share/metainfo/org.example.panorama.metainfo.xml",
          "./usr/share/doc/panorama/copyright", "./usr/share/doc/panorama/changelog.gz"}) {
        EXPECT_NE(FileText(files).find(file), std::string::npos) << FileText(files);
    }
}

}  // namespace
