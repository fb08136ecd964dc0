// Starts a program and watches the X display from outside until the page's own pixels are on
// screen; optionally samples the memory of the whole process tree until some time after that.
// With --click, it then clicks at a point of the page until the click's result is on screen
// (the --then colours): a page that paints early but answers late shows there.
// Nothing inside the program is asked: what counts is what reaches the screen.
//
// Usage: first_paint [--memory] [--after MS] [--timeout S] [--screenshot FILE.ppm]
//                    [--click X,Y --then RRGGBB:MIN_PIXELS...]
//                    --color RRGGBB:MIN_PIXELS... -- PROGRAM ARGS...
// Prints one line: paint_ms=... [interactive_ms=...]
//                  [peak_pss_mib=... peak_rss_mib=... peak_uss_mib=... processes=...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_tree.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct ColorGoal {
    unsigned long rgb;
    long min_pixels;
};

struct Options {
    bool memory = false;
    int after_ms = 2000;
    int timeout_s = 60;
    std::string screenshot;
    std::vector<ColorGoal> colors;
    bool click = false;
    int click_x = 0;
    int click_y = 0;
    std::vector<ColorGoal> then;
    std::vector<char*> program;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: first_paint [--memory] [--after MS] [--timeout S] [--screenshot F.ppm]\n"
                 "                   [--click X,Y --then RRGGBB:MIN...]\n"
                 "                   --color RRGGBB:MIN... -- PROGRAM ARGS...\n");
    std::exit(2);
}

ColorGoal color_goal(const std::string& goal) {
    auto colon = goal.find(':');
    if (colon != 6) usage();
    return {std::stoul(goal.substr(0, 6), nullptr, 16), std::stol(goal.substr(colon + 1))};
}

Options parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--memory") {
            options.memory = true;
        } else if (arg == "--after" && has_value) {
            options.after_ms = std::atoi(argv[++i]);
        } else if (arg == "--timeout" && has_value) {
            options.timeout_s = std::atoi(argv[++i]);
        } else if (arg == "--screenshot" && has_value) {
            options.screenshot = argv[++i];
        } else if (arg == "--color" && has_value) {
            options.colors.push_back(color_goal(argv[++i]));
        } else if (arg == "--then" && has_value) {
            options.then.push_back(color_goal(argv[++i]));
        } else if (arg == "--click" && has_value) {
            options.click =
                std::sscanf(argv[++i], "%d,%d", &options.click_x, &options.click_y) == 2;
            if (!options.click) usage();
        } else {
            usage();
        }
    }
    for (++i; i < argc; ++i) options.program.push_back(argv[i]);
    if (options.program.empty() || options.colors.empty()) usage();
    if (options.click != !options.then.empty()) usage();
    options.program.push_back(nullptr);
    return options;
}

// Channels within 2 of the goal count: the page's flat colours reach the screen exactly, and the
// tolerance only absorbs rounding in image scaling.
bool near(unsigned long pixel, unsigned long goal) {
    for (int shift = 0; shift <= 16; shift += 8) {
        long a = static_cast<long>((pixel >> shift) & 0xff);
        long b = static_cast<long>((goal >> shift) & 0xff);
        if (std::labs(a - b) > 2) return false;
    }
    return true;
}

// No window manager runs on the bench display, so both windows map at the top-left corner.
constexpr int k_width = 800;
constexpr int k_height = 600;

unsigned long pixel_at(const XImage* image, int x, int y) {
    // The common 24-bit visual stores one 32-bit word per pixel: read it without a call.
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        const char* row = image->data + static_cast<long>(y) * image->bytes_per_line;
        std::uint32_t word;
        std::memcpy(&word, row + 4L * x, sizeof word);
        return word;
    }
    return XGetPixel(const_cast<XImage*>(image), x, y);
}

bool page_on_screen(const XImage* image, const std::vector<ColorGoal>& goals) {
    std::vector<long> counts(goals.size(), 0);
    for (int y = 0; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x) {
            unsigned long pixel = pixel_at(image, x, y) & 0xffffff;
            for (std::size_t g = 0; g < goals.size(); ++g)
                if (near(pixel, goals[g].rgb)) ++counts[g];
        }
    for (std::size_t g = 0; g < goals.size(); ++g)
        if (counts[g] < goals[g].min_pixels) return false;
    return true;
}

void write_ppm(const XImage* image, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", k_width, k_height);
    for (int y = 0; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x) {
            unsigned long pixel = pixel_at(image, x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                    static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, out);
        }
    std::fclose(out);
}

// Grabs the window area through shared memory when the server offers it: a plain XGetImage
// copies 2 MB through the socket per poll and would take CPU time from the program measured.
class ScreenArea {
public:
    explicit ScreenArea(Display* display) : m_display(display) {
        if (!XShmQueryExtension(display)) return;
        int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                  nullptr, &m_segment, k_width, k_height);
        if (!m_image) return;
        m_segment.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * k_height,
                   IPC_CREAT | 0600);
        m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        XShmAttach(display, &m_segment);
        XSync(display, False);
        shmctl(m_segment.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    }
    ~ScreenArea() {
        if (m_fallback) XDestroyImage(m_fallback);
        if (!m_image) return;
        XShmDetach(m_display, &m_segment);
        XDestroyImage(m_image);
        shmdt(m_segment.shmaddr);
    }
    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    // The current pixels, valid until the next call; null when the grab fails.
    const XImage* grab() {
        Window root = DefaultRootWindow(m_display);
        if (m_image)
            return XShmGetImage(m_display, root, m_image, 0, 0, AllPlanes) ? m_image : nullptr;
        if (m_fallback) XDestroyImage(m_fallback);
        m_fallback = XGetImage(m_display, root, 0, 0, k_width, k_height, AllPlanes, ZPixmap);
        return m_fallback;
    }

private:
    Display* m_display;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
    XImage* m_fallback = nullptr;
};

// A real pointer click through the XTest extension, as the user's would arrive.
void click_at(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_paint: cannot open the display\n");
        return 1;
    }

    // Its own process group, so that one signal ends the program and whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    auto start = Clock::now();
    if (posix_spawnp(&child, options.program[0], nullptr, &attributes, options.program.data(),
                     environ) != 0) {
        std::fprintf(stderr, "first_paint: cannot start %s\n", options.program[0]);
        return 1;
    }

    std::atomic<bool> sampling = options.memory;
    bench::TreeMemory peak;
    std::thread sampler;
    if (options.memory)
        sampler = std::thread([&] {
            while (sampling) {
                peak.keep_max(bench::tree_memory(child));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });

    auto screen = std::make_unique<ScreenArea>(display);
    // Polls the screen every 10 ms until `goals` show; `between(now)` runs after each grab that
    // does not show them and may stop the wait. Returns the time of that grab, or -1.
    auto first_shown = [&](const std::vector<ColorGoal>& goals, auto between) {
        while (ms_since(start) < options.timeout_s * 1000.0) {
            double before = ms_since(start);
            const XImage* image = screen->grab();
            if (image && page_on_screen(image, goals)) return before;
            if (!between(before)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1.0;
    };

    double paint_ms = first_shown(options.colors, [&](double) {
        if (waitpid(child, nullptr, WNOHANG) != child) return true;
        child = 0;
        return false;
    });

    // Until the page has handlers its clicks are lost, so the probe clicks again every 50 ms; a
    // click on the same link once the page answers changes nothing.
    double interactive_ms = -1;
    if (paint_ms >= 0 && options.click) {
        double last_click = -1000;
        interactive_ms = first_shown(options.then, [&](double now) {
            if (now - last_click >= 50) {
                click_at(display, options.click_x, options.click_y);
                last_click = now;
            }
            return true;
        });
    }

    if (paint_ms >= 0 && (options.memory || !options.screenshot.empty()))
        std::this_thread::sleep_for(std::chrono::milliseconds(options.after_ms));
    sampling = false;
    if (sampler.joinable()) sampler.join();
    if (!options.screenshot.empty())
        if (const XImage* image = screen->grab()) write_ppm(image, options.screenshot);

    if (child > 0) bench::end_tree(child);
    screen.reset();
    XCloseDisplay(display);

    if (paint_ms < 0) {
        std::printf("paint_ms=none\n");
        return 1;
    }
    std::printf("paint_ms=%.1f", paint_ms);
    if (options.click) {
        if (interactive_ms >= 0)
            std::printf(" interactive_ms=%.1f", interactive_ms);
        else
            std::printf(" interactive_ms=none");
    }
    if (options.memory)
        std::printf(" peak_pss_mib=%.1f peak_rss_mib=%.1f peak_uss_mib=%.1f processes=%d",
                    mib(peak.pss_kib), mib(peak.rss_kib), mib(peak.uss_kib), peak.processes);
    std::printf("\n");
    return 0;
}
