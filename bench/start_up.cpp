// Start-up: wall time from starting the release application as a process to
// the first frame of its login window, against a bare Qt Widgets window
// (bench/minimal_window, same compiler flags, same Qt) timed the same way.
// Both run under the platform plugin named by QT_QPA_PLATFORM (offscreen
// unless set) and quit through the first-frame hook. The application opens
// a scratch embedded store with login settings, as a demo installation does.
// Counters per side: the child's CPU time (user + system, its whole life,
// every thread) and the shared libraries mapped at the first frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ratio_reporter.h"

extern char** environ;

namespace {

// Runs the application's configuration tool with `input` on its standard
// input; true when it succeeds.
bool configure(std::vector<std::string> args, const std::string& input) {
    int in[2];
    if (pipe(in) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    args.insert(args.begin(), KORVANE_CONFIG_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned == 0 && !input.empty()) {
        [[maybe_unused]] const auto n = write(in[1], input.data(), input.size());
    }
    close(in[1]);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A settings folder for the application, made once per run with the
// application's own configuration tool: login settings and an embedded store.
const QTemporaryDir& configHome() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvane-start-XXXXXX"));
    static const bool made = [] {
        QDir().mkpath(dir.filePath(QStringLiteral("korvane")));
        const std::string ini = dir.filePath(QStringLiteral("korvane/korvane.ini")).toStdString();
        const bool ok = configure({"--file", ini, "login", "--organisation", "demo", "--user",
                                   "admin@demo.local"},
                                  "start-up-bench-password\n") &&
                        configure({"--file", ini, "set", "store/localPath", "store.sqlite"}, {});
        if (!ok) std::fprintf(stderr, "the scratch settings could not be written\n");
        return ok;
    }();
    (void)made;
    return dir;
}

std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("KORVANE_EXIT_AFTER_FIRST_FRAME="))
            continue;
        env.push_back(entry);
    }
    const std::string home = configHome().path().toStdString();
    env.push_back("XDG_CONFIG_HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home);
    env.push_back("KORVANE_EXIT_AFTER_FIRST_FRAME=1");
    if (!std::getenv("QT_QPA_PLATFORM")) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

// Distinct shared objects mapped by the process.
int mappedLibraries(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    QSet<QByteArray> libs;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QByteArray path = line.mid(slash);
        if (path.contains(".so")) libs.insert(path);
    }
    return int(libs.size());
}

struct Start {
    double seconds = 0;
    double cpuSeconds = 0;
    int libraries = -1;
    std::string error;
};

Start startOnce(const char* binary) {
    using Clock = std::chrono::steady_clock;
    Start result;
    int out[2];
    if (pipe(out) != 0) return {.error = "pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Qt's warnings of the offscreen plugin would fill the report.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    static const std::vector<std::string> env = childEnvironment();
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary), nullptr};

    pid_t pid = 0;
    const auto started = Clock::now();
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {.error = "cannot start " + std::string(binary)};
    }

    // Up to the hook's line; a start that never shows a window is an error.
    std::string seen;
    pollfd fd{.fd = out[0], .events = POLLIN, .revents = 0};
    while (seen.find("first frame\n") == std::string::npos) {
        if (poll(&fd, 1, 30000) <= 0) {
            result.error = "no first frame within 30 s";
            break;
        }
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            result.error = "exited before its first frame";
            break;
        }
        seen.append(buffer, size_t(n));
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (result.error.empty())
        result.libraries = mappedLibraries(pid);
    else
        kill(pid, SIGKILL);

    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    close(out[0]);
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (result.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        result.error = "did not exit cleanly";
    return result;
}

void startUp(benchmark::State& state, const char* binary) {
    double cpu = 0;
    int libraries = 0;
    for (auto _ : state) {
        const Start start = startOnce(binary);
        if (!start.error.empty()) {
            state.SkipWithError(start.error.c_str());
            return;
        }
        state.SetIterationTime(start.seconds);
        cpu += start.cpuSeconds;
        libraries = start.libraries;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
    state.counters["libraries"] = libraries;
}

void Application(benchmark::State& state) { startUp(state, KORVANE_BINARY); }
void MinimalWindow(benchmark::State& state) { startUp(state, MINIMAL_WINDOW_BINARY); }

}  // namespace

BENCHMARK(Application)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MinimalWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// so the two sides alternate.
int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"Application/iterations:5/manual_time", "MinimalWindow/iterations:5/manual_time"}});
}
