// Load benchmark: the median wall time and the peak resident memory of
// TBitmap::LoadFromFile beside four peer libraries, on three large BMP files.
//
//   load_bench [--data FOLDER] [--repetitions N]
//
// Each load runs in a process of its own (this program, or bench_load_peers,
// started with --loader), so that one loader's memory never hides another's;
// the loaders take turns within every repetition, so that noise hits all alike.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "Bitmap.h"
#include "ChildProcess.h"
#include "LoaderChild.h"
#include "MachineLoad.h"
#include "Options.h"
#include "Stats.h"

namespace {

constexpr const char* kOwnLoader = "TBitmap::LoadFromFile";

LoadedPicture LoadWithTBitmap(const char* path) {
    static TBitmap kept;  // lives until the process ends: freeing is not part of a load
    kept.LoadFromFile(path);
    return {kept.Width(), kept.Height(), 4};
}

constexpr Loader kOwnLoaders[] = {{kOwnLoader, LoadWithTBitmap}};

struct Contender {
    std::string program;
    std::string name;
};

struct Outcome {
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
    std::vector<double> cpuMilliseconds;  // the whole child's, start-up included
    LoadedPicture picture;
    std::string error;  // set when the loader refuses the file
};

struct Settings {
    std::string dataFolder = "bench-data";
    int repetitions = 7;
};

Settings ParseSettings(int argc, char** argv) {
    const BenchOptions options = ParseBenchOptions(argc, argv, "load_bench", "--repetitions", 7);
    return Settings{options.dataFolder, options.count};
}

double KiBToMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// Runs one load in a child; the outcome gets its time and memory, or its error.
void MeasureOnce(const Contender& contender, const BenchFile& file, Outcome& outcome) {
    const ChildRun run = RunChild({contender.program, "--loader", contender.name, file.path});
    long long nanoseconds = 0;
    LoadedPicture picture;
    if (run.output.rfind("ok ", 0) == 0 &&
        std::sscanf(run.output.c_str(), "ok %lld %d %d %d", &nanoseconds, &picture.width, &picture.height,
                    &picture.bytesPerPixel) == 4 &&
        run.exitedCleanly) {
        outcome.milliseconds.push_back(static_cast<double>(nanoseconds) / 1e6);
        outcome.peakMiB.push_back(KiBToMiB(run.peakResidentKiB));
        outcome.cpuMilliseconds.push_back(run.cpuMilliseconds);
        outcome.picture = picture;
        return;
    }
    outcome.error = run.output.rfind("error ", 0) == 0 ? run.output.substr(6) : "failed: " + run.output;
    while (!outcome.error.empty() && outcome.error.back() == '\n') outcome.error.pop_back();
}

std::vector<std::string> ListLoaders(const std::string& program) {
    const ChildRun run = RunChild({program, "--list"});
    if (!run.exitedCleanly) throw std::runtime_error(program + " --list failed");
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(run.output.substr(start, end - start));
    return names;
}

double IdlePeakMiB(const std::string& program) {
    const ChildRun run = RunChild({program, "--loader", "idle", "-"});
    return KiBToMiB(run.peakResidentKiB);
}

// Memory is shown whole, and above what the loader's program takes idle (its
// libraries), as a multiple of the picture at 4 bytes per pixel.
void PrintFileTable(const BenchFile& file, const std::vector<Contender>& contenders,
                    const std::map<std::string, Outcome>& outcomes, const std::map<std::string, double>& idleMiB) {
    const double pictureMiB = static_cast<double>(file.width) * file.height * 4 / (1024.0 * 1024.0);
    std::printf("\n%s, %d x %d, file %.1f MiB, picture at 4 bytes per pixel %.1f MiB\n", file.label.c_str(), file.width,
                file.height, static_cast<double>(file.sizeBytes) / (1024.0 * 1024.0), pictureMiB);
    std::printf("  %-22s %7s %10s %8s %12s %8s %13s %17s\n", "loader", "output", "median ms", "best ms", "time / ours",
                "CPU ms", "peak RSS MiB", "above idle / pic");
    const double ownMs = Median(outcomes.at(kOwnLoader).milliseconds);
    for (const Contender& contender : contenders) {
        const Outcome& outcome = outcomes.at(contender.name);
        if (!outcome.error.empty()) {
            std::printf("  %-22s refused: %s\n", contender.name.c_str(), outcome.error.c_str());
            continue;
        }
        const double ms = Median(outcome.milliseconds);
        const double peak = Median(outcome.peakMiB);
        std::printf("  %-22s %2d B/px %10.1f %8.1f %11.2fx %8.0f %13.1f %16.2fx\n", contender.name.c_str(),
                    outcome.picture.bytesPerPixel, ms,
                    *std::min_element(outcome.milliseconds.begin(), outcome.milliseconds.end()),
                    ownMs > 0 ? ms / ownMs : 0.0, Median(outcome.cpuMilliseconds), peak,
                    (peak - idleMiB.at(contender.program)) / pictureMiB);
    }
}

// The targets, reported and never enforced: on the 24-bit file, at least 2.5
// times faster than the fastest peer, and at most 4 bytes per pixel + 16 MiB.
void PrintTargets(const BenchFile& file, const std::map<std::string, Outcome>& outcomes) {
    const Outcome& own = outcomes.at(kOwnLoader);
    if (!own.error.empty()) return;
    const auto best = [](const Outcome& outcome) {
        return *std::min_element(outcome.milliseconds.begin(), outcome.milliseconds.end());
    };
    std::string fastestPeer;
    double fastestMs = 0;
    double fastestBestMs = 0;
    for (const auto& [name, outcome] : outcomes) {
        if (name == kOwnLoader || !outcome.error.empty()) continue;
        const double ms = Median(outcome.milliseconds);
        if (fastestPeer.empty() || ms < fastestMs) {
            fastestPeer = name;
            fastestMs = ms;
        }
        fastestBestMs = fastestBestMs == 0 ? best(outcome) : std::min(fastestBestMs, best(outcome));
    }
    const double ownMs = Median(own.milliseconds);
    const double speedup = ownMs > 0 ? fastestMs / ownMs : 0;
    const double limitMiB = static_cast<double>(file.width) * file.height * 4 / (1024.0 * 1024.0) + 16;
    const double ownPeak = Median(own.peakMiB);
    std::printf("\nTargets on the %s file:\n", file.label.c_str());
    std::printf("  speed:  %.2fx faster than the fastest peer (%s); target at least 2.50x: %s\n", speedup,
                fastestPeer.c_str(), speedup >= 2.5 ? "met" : "MISSED");
    std::printf("          best against best: %.2fx\n", fastestBestMs / best(own));
    std::printf("  memory: peak %.1f MiB; target at most %.1f MiB (4 B/px + 16 MiB): %s\n", ownPeak, limitMiB,
                ownPeak <= limitMiB ? "met" : "MISSED");
}

int RunBenchmark(const Settings& settings) {
    const std::vector<BenchFile> files = EnsureBenchFiles(settings.dataFolder);
    const std::string self = ExecutableFolder() + "/load_bench";
    const std::string peers = ExecutableFolder() + "/bench_load_peers";

    std::vector<Contender> contenders{{self, kOwnLoader}};
    for (const std::string& name : ListLoaders(peers)) contenders.push_back({peers, name});

    // One untimed round first: it fills the page cache and finds the files a loader refuses.
    std::map<std::string, std::map<std::string, Outcome>> outcomes;  // by file, then loader
    for (const BenchFile& file : files) {
        for (const Contender& contender : contenders) {
            Outcome warmUp;
            MeasureOnce(contender, file, warmUp);
            outcomes[file.label][contender.name].error = warmUp.error;
        }
    }
    PrintMachineLoad("at the start");
    std::printf("%d repetitions, loaders in turn, one process per load; medians\n", settings.repetitions);
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        for (const BenchFile& file : files) {
            for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
                const Contender& contender = contenders[(turn + repetition) % contenders.size()];
                Outcome& outcome = outcomes[file.label][contender.name];
                if (outcome.error.empty()) MeasureOnce(contender, file, outcome);
            }
        }
        std::fprintf(stderr, "repetition %d of %d done\n", repetition + 1, settings.repetitions);
    }

    const std::map<std::string, double> idleMiB{{self, IdlePeakMiB(self)}, {peers, IdlePeakMiB(peers)}};
    std::printf("Peak RSS of an idle child: load_bench %.1f MiB, bench_load_peers %.1f MiB\n", idleMiB.at(self),
                idleMiB.at(peers));
    for (const BenchFile& file : files) PrintFileTable(file, contenders, outcomes[file.label], idleMiB);
    PrintTargets(files.front(), outcomes[files.front().label]);
    std::printf("\n");
    PrintMachineLoad("at the end");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--list" || command == "--loader") return LoaderProgramMain(kOwnLoaders, argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures and progress lines in the order they happen
    try {
        return RunBenchmark(ParseSettings(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "load_bench: %s\n", error.what());
        return 1;
    }
}
