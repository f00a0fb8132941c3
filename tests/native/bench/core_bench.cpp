// Prints the throughput and peak memory of fileHash and copyReplace on a large file, against a
// plain read loop measured in the same run. A benchmark, not a test: it never fails on a figure.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/copy_replace.h"
#include "core/file_hash.h"

namespace fs = std::filesystem;

// Runs f five times and returns the middle of the sorted times, index 2, so one slow run such as a
// cold first read does not move the figure.
template <typename F>
double medianSeconds(F f) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

int main() {
    // 128 MiB, written as 128 copies of a 1 MiB block.
    const size_t size = 128u << 20;
    fs::path dir = fs::temp_directory_path() / "kvcore-bench";
    fs::create_directories(dir);
    fs::path file = dir / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        // Bytes follow i * 131 truncated to a char, so the block is not all one value.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131);
        for (size_t written = 0; written < size; written += block.size())
            out.write(block.data(), block.size());
    }
    double baseline = medianSeconds([&] {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> buffer(64 * 1024);
        // Keeps going while a full read succeeds or the last, short read still returned bytes.
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        }
    });
    double hash = medianSeconds([&] { kv::fileHash(file); });
    // After the first run target.bin exists, so the later four runs also move the old target
    // aside.
    double copy = medianSeconds([&] { kv::copyReplace(file, dir / "target.bin"); });
    struct rusage usage {};
    // ru_maxrss is the peak for the whole process across all runs, including the 1 MiB block;
    // Linux reports it in kilobytes.
    getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(size) / (1 << 20);
    std::printf("file size            %.0f MiB\n", mb);
    std::printf("plain read (base)    %.3f s  %.0f MiB/s\n", baseline, mb / baseline);
    std::printf("fileHash             %.3f s  %.0f MiB/s  ratio %.2f\n", hash, mb / hash,
                hash / baseline);
    std::printf("copyReplace          %.3f s  %.0f MiB/s  ratio %.2f\n", copy, mb / copy,
                copy / baseline);
    std::printf("peak resident memory %ld KiB\n", usage.ru_maxrss);
    // Removes the input file and the copies.
    fs::remove_all(dir);
    return 0;
}
