// Start-up: wall time from starting the release application as a process to
// the first frame of its login window on the display, against a Qt Widgets
// window with one label (bench/minimal_window, same compiler flags, same Qt)
// timed the same way. Both are watched from outside, with nothing in either
// program: each runs on a private X server (Xvfb, black root) that this
// benchmark starts; once the server reports a top-level window of that
// process mapped (its _NET_WM_PID names the process), the window's pixels
// are read until they are no longer the root's black: Qt leaves a window's
// background to the program, so that is the program's first frame. The
// time to the map is reported beside it. The process is then killed. The
// application opens a scratch embedded store with login settings, as a demo
// installation does. Counters per side: the child's CPU time up to the kill
// (user + system, every thread) and the shared libraries mapped by then.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::vector<std::string> childEnvironment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    const std::string home = configHome().path().toStdString();
    env.push_back("XDG_CONFIG_HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home);
    env.push_back("DISPLAY=" + display);
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    return env;
}

// A private X server for the run, and a connection to it that hears of every
// top-level window being mapped.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fd[2];
        if (pipe(fd) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fd[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Xvfb picks a free display and writes its number to the descriptor.
        std::string fdText = std::to_string(fd[1]);
        std::vector<std::string> args = {"Xvfb",        "-displayfd", fdText,      "-screen", "0",
                                         "1280x800x24", "-br",        "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fd[1]);
        if (spawned != 0) {
            close(fd[0]);
            m_server = 0;
            return;
        }
        std::string number;
        char c = 0;
        pollfd wait{.fd = fd[0], .events = POLLIN, .revents = 0};
        while (poll(&wait, 1, 10000) > 0 && read(fd[0], &c, 1) == 1 && c != '\n') number += c;
        close(fd[0]);
        if (number.empty()) return;
        m_name = ":" + number;
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        const char pidAtom[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof pidAtom - 1, pidAtom), nullptr);
        if (atom) m_pidAtom = atom->atom;
        std::free(atom);
        xcb_flush(m_connection);
        m_ready = m_pidAtom != XCB_ATOM_NONE;
    }
    ~PrivateDisplay() {
        if (m_connection) xcb_disconnect(m_connection);
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ready() const { return m_ready; }
    const std::string& name() const { return m_name; }

    // Drops what was heard of earlier windows.
    void forgetEarlierEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
    }

    // Waits until a top-level window of `pid` is mapped; none when `pid`
    // ends first or nothing comes within the timeout.
    xcb_window_t waitForWindowOf(pid_t pid, std::chrono::steady_clock::time_point deadline) {
        pollfd fd{.fd = xcb_get_file_descriptor(m_connection), .events = POLLIN, .revents = 0};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                const bool ours = mapped && !map->override_redirect && ownerOf(map->window) == pid;
                const xcb_window_t window = map->window;
                std::free(event);
                if (ours) return window;
            }
            if (xcb_connection_has_error(m_connection)) return XCB_WINDOW_NONE;
            siginfo_t ended{};
            if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == pid)
                return XCB_WINDOW_NONE;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return XCB_WINDOW_NONE;
            // Short rounds so that a process that ends is noticed.
            poll(&fd, 1, int(std::min<long long>(left.count(), 50)));
        }
    }

    // Waits until the middle of `window` is drawn (no longer black); false
    // when nothing is drawn within the timeout.
    bool waitForFirstFrame(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
        auto* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry) return false;
        const int16_t x = int16_t(geometry->width / 2), y = int16_t(geometry->height / 2);
        std::free(geometry);
        while (std::chrono::steady_clock::now() < deadline) {
            auto* image = xcb_get_image_reply(
                m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
                nullptr);
            bool drawn = false;
            if (image) {
                const uint8_t* data = xcb_get_image_data(image);
                for (int i = 0; i < xcb_get_image_data_length(image); ++i) drawn |= data[i] != 0;
            }
            std::free(image);
            if (drawn) return true;
            if (xcb_connection_has_error(m_connection)) return false;
            usleep(500);
        }
        return false;
    }

private:
    pid_t ownerOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t owner = 0;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), 4);
            owner = pid_t(value);
        }
        std::free(reply);
        return owner;
    }

    pid_t m_server = 0;
    std::string m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    bool m_ready = false;
};

PrivateDisplay& privateDisplay() {
    static PrivateDisplay display;
    return display;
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
    double seconds = 0;  // to the first frame
    double mappedSeconds = 0;
    double cpuSeconds = 0;
    int libraries = -1;
    std::string error;
};

Start startOnce(const char* binary) {
    using Clock = std::chrono::steady_clock;
    PrivateDisplay& display = privateDisplay();
    if (!display.ready()) return {.error = "no private X server (Xvfb)"};
    Start result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    static const std::vector<std::string> env = childEnvironment(display.name());
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary), nullptr};

    display.forgetEarlierEvents();
    pid_t pid = 0;
    const auto started = Clock::now();
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {.error = "cannot start " + std::string(binary)};

    // A start that never shows a window is an error.
    const auto deadline = started + std::chrono::seconds(30);
    const xcb_window_t window = display.waitForWindowOf(pid, deadline);
    result.mappedSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    const bool drawn = window != XCB_WINDOW_NONE && display.waitForFirstFrame(window, deadline);
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (drawn)
        result.libraries = mappedLibraries(pid);
    else
        result.error = window == XCB_WINDOW_NONE ? "no window mapped within 30 s"
                                                 : "no frame drawn within 30 s";
    kill(pid, SIGKILL);

    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

void startUp(benchmark::State& state, const char* binary) {
    double cpu = 0, mapped = 0;
    int libraries = 0;
    for (auto _ : state) {
        const Start start = startOnce(binary);
        if (!start.error.empty()) {
            state.SkipWithError(start.error.c_str());
            return;
        }
        state.SetIterationTime(start.seconds);
        cpu += start.cpuSeconds;
        mapped += start.mappedSeconds;
        libraries = start.libraries;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
    state.counters["mapped_ms"] = benchmark::Counter(mapped * 1e3 / double(state.iterations()));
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
