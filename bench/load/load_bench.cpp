// Load benchmark: the median wall time and the peak resident memory of
// TBitmap::LoadFromFile beside a floor probe (the least any loader must do)
// on one thread and on the reader's threads, and four peer libraries, on a
// large BMP file of each of eight encodings and on two 600-megapixel files
// (ours and the probes alone).
//
//   load_bench [--data FOLDER] [--repetitions N] [--keep-large | --no-large]
//
// The 600-megapixel files take about 2.3 GB of disk; they are removed at the
// end unless kept with --keep-large, and left out with --no-large.
//
// Each load runs in a process of its own (this program, or bench_load_peers,
// started with --loader), so that one loader's memory never hides another's;
// the loaders take turns within every repetition, so that noise hits all alike.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "FloorProbe.h"
#include "LoaderChild.h"
#include "MachineLoad.h"
#include "Options.h"
#include "Stats.h"
#include "bmp/detail/Uncompressed.h"
#include "graphics/Bitmap.h"
#include "support/ChildProcess.h"

namespace {

constexpr const char* kOwnLoader = "TBitmap::LoadFromFile";
constexpr const char* kFloorProbe = "floor probe";
constexpr const char* kThreadedProbe = "threaded floor probe";
constexpr double kFloorTarget = 1.3;  // ours over the floor probe, at most
// Rounds of ours and the probes in each repetition: a fresh picture's first
// touch makes single rounds' ratios scatter widely on a virtual machine, and
// these loads are short beside the peers'.
constexpr int kFloorPairs = 3;

LoadedPicture LoadWithTBitmap(const char* path) {
    static TBitmap kept;  // lives until the process ends: freeing is not part of a load
    kept.LoadFromFile(path);
    return {kept.Width(), kept.Height(), 4};
}

constexpr Loader kOwnLoaders[] = {
    {kOwnLoader, LoadWithTBitmap}, {kFloorProbe, LoadFloorProbe}, {kThreadedProbe, LoadThreadedFloorProbe}};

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

enum class LargeFiles { Removed, Kept, LeftOut };

struct Settings {
    std::string dataFolder = "bench-data";
    int repetitions = 7;
    LargeFiles large = LargeFiles::Removed;
};

Settings ParseSettings(int argc, char** argv) {
    LargeFiles large = LargeFiles::Removed;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--keep-large") {
            large = LargeFiles::Kept;
        } else if (argument == "--no-large") {
            large = LargeFiles::LeftOut;
        } else {
            rest.push_back(argv[i]);
        }
    }
    const BenchOptions options =
        ParseBenchOptions(static_cast<int>(rest.size()), rest.data(), "load_bench", "--repetitions", 7);
    return Settings{options.dataFolder, options.count, large};
}

// Removes the 600-megapixel files when the benchmark ends, unless kept.
class LargeFilesRemover {
public:
    LargeFilesRemover(std::vector<BenchFile> files, bool keep) : files_(std::move(files)), keep_(keep) {}
    ~LargeFilesRemover() {
        if (keep_) return;
        for (const BenchFile& file : files_) std::filesystem::remove(file.path);
    }
    LargeFilesRemover(const LargeFilesRemover&) = delete;
    LargeFilesRemover& operator=(const LargeFilesRemover&) = delete;

private:
    std::vector<BenchFile> files_;
    bool keep_;
};

std::uint64_t PixelsOf(const BenchFile& file) {
    return static_cast<std::uint64_t>(file.width) * static_cast<std::uint64_t>(file.height);
}

// Uncompressed and bit-field data load on several threads; run-length data on one.
bool IsRunLength(const BenchFile& file) { return file.label.rfind("RLE", 0) == 0; }

double KiBToMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// On a virtual machine that hands free memory back to its host, the first
// touch of a page the host took back costs several times that of one it
// still backs, and which pages a new process gets is luck (bench/README.md
// has the figures). So before every load, this
// process touches as much fresh memory as the load will and frees it, for
// the child to take over warm; every loader gets the same. (Its pages are
// gone by the time the child starts, so the child's peak memory is its own.)
void WarmFreshMemory(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    void* block = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    madvise(block, bytes + kHugePage, MADV_HUGEPAGE);  // as the picture's storage asks
    auto* bytesOf = static_cast<volatile std::uint8_t*>(block);
    for (std::size_t offset = 0; offset < bytes + kHugePage; offset += 4096) bytesOf[offset] = 1;
    munmap(block, bytes + kHugePage);
}

// Runs one load in a child; the outcome gets its time and memory, or its error.
void MeasureOnce(const Contender& contender, const BenchFile& file, Outcome& outcome) {
    WarmFreshMemory(static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.height) * 4 + (32u << 20));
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

double Best(const Outcome& outcome) {
    return *std::min_element(outcome.milliseconds.begin(), outcome.milliseconds.end());
}

// Memory is shown whole, and above what the loader's program takes idle (its
// libraries), as a multiple of the picture at 4 bytes per pixel.
void PrintFileTable(const BenchFile& file, const std::vector<Contender>& contenders,
                    const std::map<std::string, Outcome>& outcomes, const std::map<std::string, double>& idleMiB) {
    if (!outcomes.count(kOwnLoader)) return;
    const double pictureMiB = static_cast<double>(file.width) * file.height * 4 / (1024.0 * 1024.0);
    std::printf("\n%s, %d x %d, file %.1f MiB, picture at 4 bytes per pixel %.1f MiB\n", file.label.c_str(), file.width,
                file.height, static_cast<double>(file.sizeBytes) / (1024.0 * 1024.0), pictureMiB);
    std::printf("  %-22s %7s %10s %8s %12s %8s %13s %17s\n", "loader", "output", "median ms", "best ms", "time / ours",
                "CPU ms", "peak RSS MiB", "above idle / pic");
    const double ownMs = Median(outcomes.at(kOwnLoader).milliseconds);
    for (const Contender& contender : contenders) {
        if (!outcomes.count(contender.name)) continue;  // not run on this file
        const Outcome& outcome = outcomes.at(contender.name);
        if (!outcome.error.empty()) {
            std::printf("  %-22s refused: %s\n", contender.name.c_str(), outcome.error.c_str());
            continue;
        }
        const double ms = Median(outcome.milliseconds);
        const double peak = Median(outcome.peakMiB);
        std::printf("  %-22s %2d B/px %10.1f %8.1f %11.2fx %8.0f %13.1f %16.2fx\n", contender.name.c_str(),
                    outcome.picture.bytesPerPixel, ms, Best(outcome), ownMs > 0 ? ms / ownMs : 0.0,
                    Median(outcome.cpuMilliseconds), peak, (peak - idleMiB.at(contender.program)) / pictureMiB);
    }
}

// Ours over a floor probe in each round, where the two ran back to back:
// the median of those ratios.
double PairedFloorRatio(const std::map<std::string, Outcome>& outcomes, const char* probe) {
    const Outcome& own = outcomes.at(kOwnLoader);
    const Outcome& floor = outcomes.at(probe);
    if (!own.error.empty() || !floor.error.empty()) return 0;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(own.milliseconds.size(), floor.milliseconds.size()); ++i)
        ratios.push_back(own.milliseconds[i] / floor.milliseconds[i]);
    return Median(ratios);
}

bool IsPeer(const std::string& name) { return name != kOwnLoader && name != kFloorProbe && name != kThreadedProbe; }

// The fastest peer that read the file, by median time; empty when none did.
std::string FastestPeer(const std::map<std::string, Outcome>& outcomes) {
    std::string fastest;
    for (const auto& [name, outcome] : outcomes) {
        if (!IsPeer(name) || !outcome.error.empty()) continue;
        if (fastest.empty() || Median(outcome.milliseconds) < Median(outcomes.at(fastest).milliseconds)) fastest = name;
    }
    return fastest;
}

// The targets, reported and never enforced: on every file, ours at most
// 1.3 times the floor probe that works as ours does (on the reader's threads
// for uncompressed and bit-field data, on one for run-length data) and at
// most 4 bytes per pixel + 16 MiB + 1 MiB per thread; on the 24-bit file, at
// least 2.5 times faster than the fastest peer.
void PrintTargets(const std::vector<BenchFile>& files,
                  const std::map<std::string, std::map<std::string, Outcome>>& outcomes) {
    std::printf(
        "\nTargets: ours / floor at most %.2fx (median of paired runs; the threaded floor for uncompressed and\n"
        "bit-field data, the one-thread floor for run-length data); peak RSS at most 4 B/px + 16 MiB + 1 MiB a "
        "thread\n",
        kFloorTarget);
    std::printf("  %-18s %7s %8s %9s %8s %10s %11s %6s %11s %9s %10s %7s %-20s\n", "encoding", "threads", "floor ms",
                "thread ms", "ours ms", "ours/floor", "ours/thread", "speed", "best / best", "peak MiB", "limit MiB",
                "memory", "fastest peer / ours");
    for (const BenchFile& file : files) {
        const std::map<std::string, Outcome>& byLoader = outcomes.at(file.label);
        const Outcome& own = byLoader.at(kOwnLoader);
        if (!own.error.empty()) {
            std::printf("  %-18s refused: %s\n", file.label.c_str(), own.error.c_str());
            continue;
        }
        const unsigned threads = IsRunLength(file) ? 1 : bmp::AutomaticThreads(PixelsOf(file));
        const double oneThread = PairedFloorRatio(byLoader, kFloorProbe);
        const double threaded = PairedFloorRatio(byLoader, kThreadedProbe);
        const double ratio = IsRunLength(file) ? oneThread : threaded;
        const double peak = Median(own.peakMiB);
        const double limitMiB = static_cast<double>(PixelsOf(file)) * 4 / (1024.0 * 1024.0) + 16 + threads;
        const std::string peer = FastestPeer(byLoader);
        char peerFigure[64] = "none reads it";
        if (!peer.empty()) {
            std::snprintf(peerFigure, sizeof peerFigure, "%.2fx (%s)",
                          Median(byLoader.at(peer).milliseconds) / Median(own.milliseconds), peer.c_str());
        }
        const Outcome& floor = byLoader.at(IsRunLength(file) ? kFloorProbe : kThreadedProbe);
        const double bestRatio = floor.error.empty() ? Best(own) / Best(floor) : 0;
        std::printf("  %-18s %7u %8.1f %9.1f %8.1f %9.2fx %10.2fx %6s %10.2fx %9.1f %10.1f %7s %s\n",
                    file.label.c_str(), threads, Median(byLoader.at(kFloorProbe).milliseconds),
                    Median(byLoader.at(kThreadedProbe).milliseconds), Median(own.milliseconds), oneThread, threaded,
                    ratio > 0 && ratio <= kFloorTarget ? "met" : "MISSED", bestRatio, peak, limitMiB,
                    peak <= limitMiB ? "met" : "MISSED", peerFigure);
    }
    for (const BenchFile& file : files) {
        if (file.label != "24-bit") continue;
        const std::map<std::string, Outcome>& byLoader = outcomes.at(file.label);
        const Outcome& own = byLoader.at(kOwnLoader);
        const std::string peer = FastestPeer(byLoader);
        if (!own.error.empty() || peer.empty()) continue;
        const double speedup = Median(byLoader.at(peer).milliseconds) / Median(own.milliseconds);
        std::printf("  24-bit against the peers: %.2fx faster than the fastest (%s); target at least 2.50x: %s\n",
                    speedup, peer.c_str(), speedup >= 2.5 ? "met" : "MISSED");
        std::printf("                            best against best: %.2fx\n", Best(byLoader.at(peer)) / Best(own));
    }
}

int RunBenchmark(const Settings& settings) {
    std::vector<BenchFile> files = EnsureBenchFiles(settings.dataFolder);
    const std::size_t smallFiles = files.size();
    std::vector<BenchFile> large;
    if (settings.large != LargeFiles::LeftOut) large = EnsureLargeBenchFiles(settings.dataFolder);
    const LargeFilesRemover remover(large, settings.large == LargeFiles::Kept);
    files.insert(files.end(), large.begin(), large.end());
    const std::string self = ExecutableFolder() + "/load_bench";
    const std::string peersProgram = ExecutableFolder() + "/bench_load_peers";

    const Contender own{self, kOwnLoader}, floor{self, kFloorProbe}, threaded{self, kThreadedProbe};
    std::vector<Contender> peers;
    for (const std::string& name : ListLoaders(peersProgram)) peers.push_back({peersProgram, name});
    std::vector<Contender> contenders{own, floor, threaded};
    contenders.insert(contenders.end(), peers.begin(), peers.end());
    // The peers read the small files only: on the large ones they would take
    // most of the run, and several times the memory.
    const auto contendersOf = [&](std::size_t file) {
        return file < smallFiles ? contenders : std::vector<Contender>{own, floor, threaded};
    };

    // One untimed round first: it fills the page cache and finds the files a loader refuses.
    std::map<std::string, std::map<std::string, Outcome>> outcomes;  // by file, then loader
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const Contender& contender : contendersOf(i)) {
            Outcome warmUp;
            MeasureOnce(contender, files[i], warmUp);
            outcomes[files[i].label][contender.name].error = warmUp.error;
        }
    }
    PrintMachineLoad("at the start");
    std::printf(
        "%d repetitions, one process per load; medians. In each, %d rounds of ours and the two floor probes\n"
        "back to back, each round in another order, then the peers in turn (the 20000 x 2000 files only).\n",
        settings.repetitions, kFloorPairs);
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::map<std::string, Outcome>& byLoader = outcomes[files[i].label];
            for (int round = 0; round < kFloorPairs; ++round) {
                const Contender* order[] = {&own, &floor, &threaded};
                std::rotate(order, order + (repetition * kFloorPairs + round) % 3, order + 3);
                for (const Contender* contender : order) {
                    Outcome& outcome = byLoader[contender->name];
                    if (outcome.error.empty()) MeasureOnce(*contender, files[i], outcome);
                }
            }
            if (i >= smallFiles) continue;
            for (std::size_t turn = 0; turn < peers.size(); ++turn) {
                const Contender& peer = peers[(turn + static_cast<std::size_t>(repetition)) % peers.size()];
                Outcome& outcome = byLoader[peer.name];
                if (outcome.error.empty()) MeasureOnce(peer, files[i], outcome);
            }
        }
        std::fprintf(stderr, "repetition %d of %d done\n", repetition + 1, settings.repetitions);
    }

    const std::map<std::string, double> idleMiB{{self, IdlePeakMiB(self)}, {peersProgram, IdlePeakMiB(peersProgram)}};
    std::printf("Peak RSS of an idle child: load_bench %.1f MiB, bench_load_peers %.1f MiB\n", idleMiB.at(self),
                idleMiB.at(peersProgram));
    std::printf(
        "Threads of ours and the threaded probe on uncompressed and bit-field data: %u (20000 x 2000), %u "
        "(60000 x 10000)\n",
        bmp::AutomaticThreads(20000ull * 2000), bmp::AutomaticThreads(60000ull * 10000));
    for (const BenchFile& file : files) PrintFileTable(file, contenders, outcomes[file.label], idleMiB);
    PrintTargets(files, outcomes);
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
