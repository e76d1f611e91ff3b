// tsn2xml against tsn2midi on the same generated scores: the time of each
// program run whole (reading, converting, writing its file) and its peak
// memory, for 250,000 and 1,000,000 notes of mixed music (eighths,
// sixteenths, chords, triplets, notes held over bar lines).
//
//   bench_tsn2xml_bench [build directory]   (default: the one above this program)
//
// It prints each run and, for tsn2xml, its time against tsn2midi's (the
// goal: at most 4 times) and the memory each further note costs, from the
// difference of the two sizes (the goal: at most 150 bytes).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* const kNames[] = {"c", "d", "e", "f", "g", "a", "h"};

std::string score(long notes) {
    std::mt19937 random(5);
    std::string text =
        "[ \\title<\"Bench\"> \\meter<\"4/4\"> \\key<\"G\"> \\tempo<\"\", \"1/4=120\">\n";
    text.reserve(static_cast<size_t>(notes) * 6);
    auto name = [&]() { return kNames[random() % 7]; };
    for (long n = 0; n < notes;) {
        switch (random() % 4) {
        case 0:
            for (int i = 0; i < 8; ++i)
                text += std::string(name()) + (i == 0 ? "1/8 " : " ");
            n += 8;
            break;
        case 1:
            text += "{c1/4, e, g} {d/4, f#, a} ";
            for (int i = 0; i < 6; ++i)
                text += std::string(name()) + (i == 0 ? "/12 " : " ");
            n += 12;
            break;
        case 2:
            text += std::string(name()) + "2/2. " + name() + "1/2 " + name() + "/4 ";
            n += 3;
            break;
        default:
            for (int i = 0; i < 16; ++i)
                text += std::string(name()) + (i == 0 ? "/16 " : " ");
            n += 16;
        }
        text += "|\n";
    }
    text += "_/4 ]\n";
    return text;
}

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

Run run(const std::string& program, const std::string& directory) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "bench", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    Run r;
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKilobytes = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::string build = argc > 1 ? argv[1] : std::string(argv[0]);
    if (argc <= 1) {
        build = build.substr(0, build.find_last_of('/') + 1) + "..";
    }
    // The runs start in a folder of their own.
    char* absolute = realpath(build.c_str(), nullptr);
    if (absolute == nullptr)
        return 1;
    build = absolute;
    std::free(absolute);
    char folder[] = "/tmp/tsn2xml-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string dir = folder;
    long kilobytes[2] = {0, 0};
    const long sizes[2] = {250000, 1000000};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        std::FILE* f = std::fopen((dir + "/bench.tsn").c_str(), "wb");
        if (f == nullptr)
            return 1;
        const std::string text = score(sizes[i]);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        const Run midi = run(build + "/tsn2midi", dir);
        const Run xml = run(build + "/tsn2xml", dir);
        ok = ok && midi.ok && xml.ok;
        std::printf("%7ld notes: tsn2midi %.3f s %ld KB, tsn2xml %.3f s %ld KB: %.2f times\n",
                    sizes[i], midi.seconds, midi.peakKilobytes, xml.seconds, xml.peakKilobytes,
                    midi.seconds > 0 ? xml.seconds / midi.seconds : 0.0);
        kilobytes[i] = xml.peakKilobytes;
    }
    std::printf("tsn2xml: %.0f bytes a further note\n",
                double(kilobytes[1] - kilobytes[0]) * 1024.0 / double(sizes[1] - sizes[0]));
    const std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0)
        return 1;
    return ok ? 0 : 1;
}
