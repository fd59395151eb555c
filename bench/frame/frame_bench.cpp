// Frame benchmark:
//  - in-process on Qt's offscreen platform, one tick of the viewer (the step
//    added to the offset, then the synchronous repaint) for two client sizes,
//    two picture widths and two placements of the source window, beside a
//    plain copy of one frame's bytes, sample by sample; both pictures stay
//    loaded and take turns as the viewer's picture;
//  - the viewer's peak resident memory on a 32000 x 4000 picture, scrolling at
//    a 3840 x 2160 client area, in a process of its own;
//  - the real program maximised under Xvfb and openbox at a 3840 x 2160
//    client area, and the viewer at that size on Wayland compositors: its
//    CPU per tick beside a memcpy of the client area and a shared frame.
//
//   frame_bench [--data FOLDER] [--samples N]
//   frame_bench --x-server [--data FOLDER] [--against BUILD]
//       the last part alone, X11 and Wayland; with BUILD, another build
//       folder, each case also with that build's viewer, the two in turn
//   frame_bench --wayland [--data FOLDER] [--against BUILD]   its Wayland cases alone
//   frame_bench --scrolling FOLDER WIDTH HEIGHT
//       the viewer's form in FOLDER at that client size, until it is ended
#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "CachedPicture.h"
#include "MachineLoad.h"
#include "Options.h"
#include "PlainCopy.h"
#include "ScrollRules.h"
#include "Stats.h"
#include "Unit1.h"
#include "forms/Application.h"
#include "support/ChildProcess.h"
#ifdef PANORAMA_PROGRAM
#include "TicksOnXServer.h"
#endif
#ifdef PANORAMA_WAYLAND
#include "TicksOnWayland.h"
#endif

namespace {

namespace fs = std::filesystem;

struct ClientSize {
    std::int32_t width;
    std::int32_t height;
};

constexpr std::array kClientSizes{ClientSize{1920, 1080}, ClientSize{3840, 2160}};
constexpr std::array kPictureWidths{2000, 32000};
constexpr std::int32_t kPictureHeight = 2160;

constexpr ClientSize kDesignedSize{0, 0};  // the size the form description gives
constexpr ClientSize kMemoryClient{3840, 2160};
constexpr std::int32_t kMemoryPictureWidth = 32000;
constexpr std::int32_t kMemoryPictureHeight = 4000;

// Where the source window lies: inside the picture (centred on it, or from
// column 0 when the picture is the narrower), or with its left half left of column 0.
enum class Placement { Inside, HalfOutside };
constexpr std::array kPlacements{Placement::Inside, Placement::HalfOutside};

std::int32_t OffsetFor(Placement placement, std::int32_t pictureWidth, std::int32_t clientWidth) {
    if (placement == Placement::Inside) return std::max(0, (pictureWidth - clientWidth) / 2);
    return -clientWidth / 2;
}

// How many picture columns a paint copies: the overlap of the window and the picture.
std::int64_t CopiedColumns(std::int32_t offset, std::int32_t clientWidth, std::int32_t pictureWidth) {
    const std::int64_t left = std::max<std::int64_t>(offset, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{offset} + clientWidth, pictureWidth);
    return std::max<std::int64_t>(right - left, 0);
}

const char* PlacementName(Placement placement) { return placement == Placement::Inside ? "inside" : "half outside"; }

// Colour ramps, different in every column, so that no copy can take a shortcut.
void RampRow(std::int32_t row, std::span<std::uint32_t> values) {
    for (std::size_t x = 0; x < values.size(); ++x)
        values[x] = static_cast<std::uint32_t>(x) * 2654435761u >> 8 ^ static_cast<std::uint32_t>(row) << 8;
}

std::string PicturePath(const std::string& folder, std::int32_t width, std::int32_t height) {
    return (fs::path(folder) / ("frame-" + std::to_string(width) + "x" + std::to_string(height) + ".bmp")).string();
}

template <typename Work>
double MillisecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ProcessEventsFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
}

// Gives the form the client size asked for, allowing for any frame the platform adds.
void SetClientSize(TForm& form, ClientSize size) {
    form.SetWidth(size.width);
    form.SetHeight(size.height);
    ProcessEventsFor(50);
    form.SetWidth(size.width + form.Width() - form.ClientWidth());
    form.SetHeight(size.height + form.Height() - form.ClientHeight());
    ProcessEventsFor(50);
}

// The copy step of a paint alone: the picture's source window onto a frame-sized surface.
class CopyStep {
public:
    explicit CopyStep(ClientSize size)
        : size_(size), pixels_(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0) {
        canvas_.Bind({pixels_.data(), size.width, size.height, size.width});
    }
    double Time(std::int32_t offset) {
        PanOffset = offset;
        const ScrollRules rules(PanOffset, PanStep);
        const TRect source = rules.SourceWindow(size_.width, size_.height);
        const TRect dest = ScrollRules::ClientRect(size_.width, size_.height);
        return MillisecondsOf([&] { canvas_.CopyRect(dest, Panorama->Canvas(), source); });
    }

private:
    ClientSize size_;
    std::vector<Pixel> pixels_;
    TCanvas canvas_;
};

// One tick as the timer gives it: the handler adds the step and repaints at
// once. It also times FormPaint within the tick (the rest is the layer's
// part of the paint), and counts the ticks that did not run it exactly once.
class Ticker {
public:
    Ticker() : formPaint_(Form1->OnPaint) {
        Form1->OnPaint = [this](TObject* sender) {
            ++paints_;
            formPaintMilliseconds_ = MillisecondsOf([&] { formPaint_(sender); });
        };
    }
    ~Ticker() { Form1->OnPaint = formPaint_; }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    double Time(std::int32_t offset) {
        PanOffset = offset - PanStep;
        paints_ = 0;
        const double milliseconds = MillisecondsOf([] { Form1->Timer1Timer(Form1->Timer1); });
        if (paints_ != 1) ++unpaintedTicks_;
        return milliseconds;
    }
    long UnpaintedTicks() const noexcept { return unpaintedTicks_; }
    double FormPaintMilliseconds() const noexcept { return formPaintMilliseconds_; }

private:
    TNotifyEvent formPaint_;
    double formPaintMilliseconds_ = 0;
    long paints_ = 0;
    long unpaintedTicks_ = 0;
};

struct Series {
    std::vector<double> tick;
    std::vector<double> formPaint;
    std::vector<double> copyStep;
    std::vector<double> plainCopy;
};

using CaseKey = std::tuple<std::size_t, std::int32_t, Placement>;  // client size index, picture width, placement

struct Settings {
    std::string dataFolder = "bench-data";
    int samples = 60;
    std::string against;  // another build folder whose viewer the display servers' cases also run
};

Settings ParseSettings(int argc, char** argv) {
    std::vector<char*> rest(argv, argv + argc);
    std::string against;
    for (auto option = rest.begin() + 1; option != rest.end(); ++option) {
        if (std::string(*option) != "--against" || option + 1 == rest.end()) continue;
        against = *(option + 1);
        rest.erase(option, option + 2);
        break;
    }
    const BenchOptions options =
        ParseBenchOptions(static_cast<int>(rest.size()), rest.data(), "frame_bench", "--samples", 60);
    return Settings{options.dataFolder, options.count, against};
}

// This build's viewer, and the other build's where there is one, for the
// display servers' cases: `program` inside a build folder.
[[maybe_unused]] std::vector<ViewerBuild> Builds(const Settings& settings, const std::string& ours,
                                                 const std::string& program) {
    if (settings.against.empty()) return {{"", ours}};
    std::printf("  A: this build, %s\n  B: %s\n", ours.c_str(), (fs::path(settings.against) / program).c_str());
    return {{"A: ", ours}, {"B: ", (fs::path(settings.against) / program).string()}};
}

// The form reads panorama.bmp from the current folder when it is created:
// give it the narrow picture there.
void CreateViewer(const std::string& folder) {
    const fs::path viewerFolder = fs::path(folder) / "frame-viewer";
    fs::create_directories(viewerFolder);
    fs::copy_file(PicturePath(folder, kPictureWidths[0], kPictureHeight), viewerFolder / "panorama.bmp",
                  fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(viewerFolder);
    Application->Initialize();
    Application->CreateForm(Form1);
    fs::current_path(before);
    Form1->Show();
    ProcessEventsFor(100);
    PanStep = 5;  // as "Лева!" sets it; the timer stays off, the benchmark calls the tick itself
}

// The pictures of every width, loaded once; each in turn is swapped in as the viewer's.
class Pictures {
public:
    explicit Pictures(const std::string& folder) {
        for (std::size_t i = 0; i < kPictureWidths.size(); ++i) {
            loaded_[i] = std::make_unique<TBitmap>();
            loaded_[i]->LoadFromFile(PicturePath(folder, kPictureWidths[i], kPictureHeight));
        }
    }
    // Runs `work` with picture `index` as the viewer's Panorama.
    template <typename Work>
    void With(std::size_t index, Work&& work) {
        Panorama.swap(loaded_[index]);
        work();
        Panorama.swap(loaded_[index]);
    }

private:
    std::array<std::unique_ptr<TBitmap>, kPictureWidths.size()> loaded_;
};

std::map<CaseKey, Series> MeasureTicks(const Settings& settings, Ticker& ticker) {
    Pictures pictures(settings.dataFolder);
    std::map<CaseKey, Series> results;
    for (std::size_t sizeIndex = 0; sizeIndex < kClientSizes.size(); ++sizeIndex) {
        const ClientSize size = kClientSizes[sizeIndex];
        SetClientSize(*Form1, size);
        if (Form1->ClientWidth() != size.width || Form1->ClientHeight() != size.height)
            std::fprintf(stderr, "client area is %d x %d, not %d x %d\n", Form1->ClientWidth(), Form1->ClientHeight(),
                         size.width, size.height);
        PlainCopy plainCopy(size.width, size.height);
        CopyStep copyStep(size);
        for (int sample = 0; sample < settings.samples; ++sample) {
            for (std::size_t turn = 0; turn < kPictureWidths.size(); ++turn) {
                const std::size_t index = (turn + static_cast<std::size_t>(sample)) % kPictureWidths.size();
                const std::int32_t pictureWidth = kPictureWidths[index];
                pictures.With(index, [&] {
                    for (const Placement placement : kPlacements) {
                        const std::int32_t offset = OffsetFor(placement, pictureWidth, size.width);
                        Series& series = results[{sizeIndex, pictureWidth, placement}];
                        series.tick.push_back(ticker.Time(offset));
                        series.formPaint.push_back(ticker.FormPaintMilliseconds());
                        series.copyStep.push_back(copyStep.Time(offset));
                        series.plainCopy.push_back(plainCopy.Milliseconds());
                    }
                });
            }
        }
    }
    return results;
}

void PrintTicks(const std::map<CaseKey, Series>& results) {
    double worstTickToCopy = 0;
    double worstWideToNarrow = 0;
    for (std::size_t sizeIndex = 0; sizeIndex < kClientSizes.size(); ++sizeIndex) {
        const ClientSize size = kClientSizes[sizeIndex];
        std::printf("\nclient %d x %d (one frame %.1f MiB)\n", size.width, size.height,
                    static_cast<double>(size.width) * size.height * 4 / (1024.0 * 1024.0));
        std::printf("  %-8s %-22s %7s %8s %10s %8s %10s %12s %13s\n", "picture", "source window", "columns", "tick ms",
                    "FormPaint", "copy ms", "plain copy", "tick / copy", "vs 2000 wide");
        for (const std::int32_t pictureWidth : kPictureWidths) {
            for (const Placement placement : kPlacements) {
                const Series& series = results.at({sizeIndex, pictureWidth, placement});
                const double tick = Median(series.tick);
                const double plain = Median(series.plainCopy);
                worstTickToCopy = std::max(worstTickToCopy, tick / plain);
                const std::int32_t offset = OffsetFor(placement, pictureWidth, size.width);
                const std::int64_t columns = CopiedColumns(offset, size.width, pictureWidth);
                const std::string window =
                    std::string(PlacementName(placement)) + " (at " + std::to_string(offset) + ")";
                std::printf("  %-8d %-22s %7lld %8.3f %10.3f %8.3f %10.3f %11.2fx", pictureWidth, window.c_str(),
                            static_cast<long long>(columns), tick, Median(series.formPaint), Median(series.copyStep),
                            plain, tick / plain);
                // Widths compare only where both pictures give the paint as many columns to copy.
                const std::int32_t narrowWidth = kPictureWidths[0];
                const std::int32_t narrowOffset = OffsetFor(placement, narrowWidth, size.width);
                if (pictureWidth != narrowWidth && CopiedColumns(narrowOffset, size.width, narrowWidth) == columns) {
                    const double wideToNarrow = tick / Median(results.at({sizeIndex, narrowWidth, placement}).tick);
                    worstWideToNarrow = std::max(worstWideToNarrow, wideToNarrow);
                    std::printf(" %12.2fx", wideToNarrow);
                }
                std::printf("\n");
            }
        }
    }
    std::printf("  (FormPaint: its share of the tick; copy: the same CopyRect onto a plain frame-sized surface)\n");
    std::printf("\nTargets for a tick:\n");
    std::printf("  at most 2x the plain copy of its frame: worst %.2fx: %s\n", worstTickToCopy,
                worstTickToCopy <= 2 ? "met" : "MISSED");
    std::printf("  32000 against 2000 wide at most 1.1x: worst %.2fx: %s\n", worstWideToNarrow,
                worstWideToNarrow <= 1.1 ? "met" : "MISSED");
}

// The child's side of the memory figure: the viewer as the program runs it, in
// `folder`, scrolling left and then right, at the size it is given (0 x 0: as designed).
int RunViewerChild(const std::string& folder, ClientSize size) {
    fs::current_path(folder);
    Application->Initialize();
    Application->CreateForm(Form1);
    if (size.width > 0 && size.height > 0) {
        Form1->SetWidth(size.width);
        Form1->SetHeight(size.height);
    }
    Form1->Button1Click(Form1->Button1);
    QTimer::singleShot(1000, [] { Form1->Button3Click(Form1->Button3); });
    QTimer::singleShot(2000, [] { Application->Terminate(); });
    Application->Run();
    return 0;
}

// The viewer as the program runs it, in `folder`, at an outer size in
// logical pixels, until it is ended: for a display server to measure, one
// that draws no frame around it.
int RunScrollingChild(const std::string& folder, ClientSize size) {
    fs::current_path(folder);
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->SetWidth(size.width);
    Form1->SetHeight(size.height);
    Application->Run();
    return 0;
}

void PrintViewerMemory(const std::string& dataFolder) {
    const std::string self = ExecutableFolder() + "/frame_bench";
    const fs::path withPicture = fs::path(dataFolder) / "viewer-32000x4000";
    const fs::path withoutPicture = fs::path(dataFolder) / "viewer-empty";
    WriteOnce((withPicture / "panorama.bmp").string(), TrueColourLayout(kMemoryPictureWidth, kMemoryPictureHeight),
              RampRow);
    fs::create_directories(withoutPicture);
    std::ofstream(withoutPicture / "panorama.bmp", std::ios::trunc).close();  // 0 bytes: an empty picture

    const auto peakMiB = [&self](const fs::path& folder, ClientSize size) {
        const ChildRun run =
            RunChild({self, "--viewer", folder.string(), std::to_string(size.width), std::to_string(size.height)});
        if (!run.exitedCleanly) std::fprintf(stderr, "the viewer in %s did not end cleanly\n", folder.c_str());
        return static_cast<double>(run.peakResidentKiB) / 1024.0;
    };
    const double pictureMiB = static_cast<double>(kMemoryPictureWidth) * kMemoryPictureHeight * 4 / (1024.0 * 1024.0);
    const double limit = pictureMiB + 64;
    std::printf(
        "Viewer's peak resident memory while scrolling, a process per run, medians of 3 runs;\n"
        "picture %d x %d 24-bit, at 4 bytes per pixel %.1f MiB; target at most %.1f MiB (+ 64 MiB)\n",
        kMemoryPictureWidth, kMemoryPictureHeight, pictureMiB, limit);
    std::printf("  %-26s %18s %16s %8s\n", "client area", "empty picture MiB", "with picture MiB", "target");
    for (const ClientSize size : {kDesignedSize, kMemoryClient}) {
        std::vector<double> empty, full;
        for (int run = 0; run < 3; ++run) {
            empty.push_back(peakMiB(withoutPicture, size));
            full.push_back(peakMiB(withPicture, size));
        }
        const std::string name = size.width == 0 ? std::string("as designed (246 x 261 outer)")
                                                 : std::to_string(size.width) + " x " + std::to_string(size.height);
        std::printf("  %-29s %15.1f %16.1f %8s\n", name.c_str(), Median(empty), Median(full),
                    Median(full) <= limit ? "met" : "MISSED");
    }
}

int RunOnDisplayServers(const Settings& settings) {
#ifdef PANORAMA_PROGRAM
    std::printf("== one tick under a real X server\n");
    PrintTicksOnXServer(Builds(settings, PANORAMA_PROGRAM, "panorama"), settings.dataFolder);
#else
    (void)settings;
    std::printf("(built without the X11 development files: no figures under a real X server)\n");
#endif
#ifdef PANORAMA_WAYLAND
    std::printf("\n== one tick on Wayland compositors\n");
    PrintTicksOnWayland(Builds(settings, ExecutableFolder() + "/frame_bench", "bench/frame_bench"),
                        settings.dataFolder);
#endif
    return 0;
}

int RunBenchmark(const Settings& settings) {
    for (const std::int32_t width : kPictureWidths)
        WriteOnce(PicturePath(settings.dataFolder, width, kPictureHeight), TrueColourLayout(width, kPictureHeight),
                  RampRow);
    PrintMachineLoad("at the start");
    PrintViewerMemory(settings.dataFolder);
    CreateViewer(settings.dataFolder);
    Ticker ticker;
    const std::map<CaseKey, Series> results = MeasureTicks(settings, ticker);
    std::printf("\nOne tick, %d samples per case, medians; the pictures in turn, every tick beside a plain copy\n",
                settings.samples);
    if (ticker.UnpaintedTicks() != 0)
        std::printf("  WARNING: %ld ticks did not paint exactly once\n", ticker.UnpaintedTicks());
    PrintTicks(results);
    std::printf("\n");
    PrintMachineLoad("at the end");
    std::printf("\n");
    return RunOnDisplayServers(settings);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures and progress lines in the order they happen
    const bool onDisplayServer = argc == 5 && std::string(argv[1]) == "--scrolling";
    if (!onDisplayServer) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int status = 1;
    try {
        if (onDisplayServer) {
            status = RunScrollingChild(argv[2], {std::atoi(argv[3]), std::atoi(argv[4])});
        } else if (argc == 5 && std::string(argv[1]) == "--viewer") {
            status = RunViewerChild(argv[2], {std::atoi(argv[3]), std::atoi(argv[4])});
#ifdef PANORAMA_WAYLAND
        } else if (argc >= 2 && std::string(argv[1]) == "--wayland") {
            const Settings settings = ParseSettings(argc - 1, argv + 1);
            PrintTicksOnWayland(Builds(settings, ExecutableFolder() + "/frame_bench", "bench/frame_bench"),
                                settings.dataFolder);
            status = 0;
#endif
        } else if (argc >= 2 && std::string(argv[1]) == "--x-server") {
            status = RunOnDisplayServers(ParseSettings(argc - 1, argv + 1));
        } else {
            status = RunBenchmark(ParseSettings(argc, argv));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_bench: %s\n", error.what());
    }
    Application->Shutdown();  // the toolkit must end before main returns
    return status;
}
