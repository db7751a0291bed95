// One picture of KWin's whole workspace, through its screenshot service on
// the session bus (org.kde.KWin.ScreenShot2, which KWin serves to any caller
// when started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1), written to the
// path given as a PPM (P6). Status 1 with the reason when KWin refuses;
// status 2, at once, when KWin's locker says the session is locked: KWin
// holds every picture back until the unlock.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// QImage's formats, as KWin names the raw picture's.
enum QImageFormat : uint32_t { kRgb32 = 4, kArgb32 = 5, kArgb32Premultiplied = 6, kRgbx8888 = 16,
                               kRgba8888 = 17, kRgba8888Premultiplied = 18 };

// A field stays zero when the reply lacks its entry. Format 0 matches neither byte order in
// WritePpm, so a reply without a format ends in a refusal there.
struct Picture {
    uint32_t width = 0, height = 0, stride = 0, format = 0;
};

int Fail(const char* step, const char* why) {
    fprintf(stderr, "kwin_screenshot: %s: %s\n", step, why);
    return 1;
}

// The reply's a{sv}: the sizes and the format; every other entry is skipped.
int ReadPicture(sd_bus_message* reply, Picture* picture) {
    int r = sd_bus_message_enter_container(reply, 'a', "{sv}");
    // Entering returns 0 at the end of the array, which ends the loop without an error, and a
    // negative r from any step carries the failure out.
    while (r > 0 && (r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(reply, "s", &key)) < 0) break;
        uint32_t* field = !strcmp(key, "width")    ? &picture->width
                          : !strcmp(key, "height") ? &picture->height
                          : !strcmp(key, "stride") ? &picture->stride
                          : !strcmp(key, "format") ? &picture->format
                                                   : nullptr;
        // The variant must hold a uint32: a known key with a value of another type fails the whole
        // read. Entries with other keys are skipped whole, whatever their type, so that the entry
        // can be left.
        r = field != nullptr ? sd_bus_message_read(reply, "v", "u", field) : sd_bus_message_skip(reply, "v");
        if (r < 0 || (r = sd_bus_message_exit_container(reply)) < 0) break;
        // The loop goes on only while r is positive, so it is set here whatever the successful
        // exit returned.
        r = 1;
    }
    return r < 0 ? r : sd_bus_message_exit_container(reply);
}

// Reads until end of file, which comes only once every copy of the pipe's write end is closed;
// main closes its own before it gets here. On false, errno still tells the reason and data holds
// what came before it.
bool ReadAll(int fd, std::string* data) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data->append(buffer, (size_t)n);
    }
}

// Each row's pixels as RGB, from the two byte orders KWin gives.
bool WritePpm(const char* path, const Picture& picture, const std::string& data) {
    // These formats are 32-bit words with blue in the lowest byte, so on a little-endian machine
    // the bytes lie as B, G, R, A. The other group is defined by byte order: R, G, B, A.
    const bool bgra = picture.format == kRgb32 || picture.format == kArgb32 || picture.format == kArgb32Premultiplied;
    const bool rgba = picture.format == kRgbx8888 || picture.format == kRgba8888 ||
                      picture.format == kRgba8888Premultiplied;
    // Rows may be padded, so a stride above width * 4 is accepted and a shorter one refused. At
    // 100x50 with stride 416, data needs at least 20800 bytes; a pipe that ended early is caught
    // here.
    if ((!bgra && !rgba) || picture.stride < picture.width * 4 ||
        data.size() < (size_t)picture.stride * picture.height)
        return false;
    std::string out = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            // Rows start at multiples of the stride, not of the width: with stride 416, the pixel
            // at x = 3, y = 2 begins at 2 * 416 + 12 = 844. Bytes 10 20 30 ff in the blue-first
            // order come out as 30 20 10; the fourth byte is dropped.
            const char* p = &data[(size_t)y * picture.stride + x * 4];
            const char rgb[3] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]};
            out.append(rgb, 3);
        }
    FILE* file = fopen(path, "wb");
    const bool written = file != nullptr && fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes before written in the test so that the file is closed after a short write too.
    // It also flushes the buffer, so a full disk may show only here.
    return file != nullptr && fclose(file) == 0 && written;
}

// A call that fails, as when nobody owns the name, counts as not locked, so the wait for the
// picture goes on.
bool Locked(sd_bus* bus) {
    sd_bus_message* reply = nullptr;
    int active = 0;
    const bool answered = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             "org.freedesktop.ScreenSaver", "GetActive", nullptr, &reply, "") >= 0 &&
                          sd_bus_message_read(reply, "b", &active) >= 0;
    sd_bus_message_unref(reply);
    return answered && active;
}

// sd-bus drops its own reference after the callback, so one is taken here for main to release.
// Error replies arrive this way too, which is why main looks for an error in the reply.
int OnCaptured(sd_bus_message* reply, void* answer, sd_bus_error*) {
    *static_cast<sd_bus_message**>(answer) = sd_bus_message_ref(reply);
    return 0;
}

}  // namespace

// KWin answers once it has the picture, then writes it into the pipe.
int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage", "kwin_screenshot OUTPUT.ppm");
    // The second connection carries Locked's blocking calls, apart from the one on which the
    // capture is still pending.
    sd_bus *bus = nullptr, *asking = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r >= 0) r = sd_bus_open_user(&asking);
    if (r < 0) return Fail("the session bus", strerror(-r));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return Fail("pipe", strerror(errno));
    sd_bus_message* reply = nullptr;
    // The 0 is the number of entries in the options, an empty a{sv}. The message keeps its own
    // duplicate of the descriptor.
    r = sd_bus_call_method_async(bus, nullptr, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
                                 "org.kde.KWin.ScreenShot2", "CaptureWorkspace", OnCaptured, &reply, "a{sv}h", 0,
                                 ends[1]);
    // Were this end left open, ReadAll would never see the end of the file.
    close(ends[1]);
    while (r >= 0 && reply == nullptr) {
        // Handles what is already queued before sleeping, and stops as soon as OnCaptured has set
        // reply.
        while ((r = sd_bus_process(bus, nullptr)) > 0 && reply == nullptr) {}
        if (r < 0 || reply != nullptr) break;
        if (Locked(asking)) return 2;
        // The limit is in microseconds: after 20 ms without traffic the loop goes round and asks
        // again about the lock.
        r = sd_bus_wait(bus, 20000);
    }
    if (r < 0) return Fail("CaptureWorkspace", strerror(-r));
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error != nullptr) return Fail("CaptureWorkspace", error->message != nullptr ? error->message : error->name);
    Picture picture;
    if (ReadPicture(reply, &picture) < 0) return Fail("CaptureWorkspace", "an answer of another shape");
    std::string data;
    if (!ReadAll(ends[0], &data)) return Fail("the picture", strerror(errno));
    if (!WritePpm(argv[1], picture, data))
        return Fail("the picture", ("format " + std::to_string(picture.format) + ", " + std::to_string(data.size()) +
                                    " bytes for " + std::to_string(picture.width) + "x" +
                                    std::to_string(picture.height) + " of stride " + std::to_string(picture.stride))
                                       .c_str());
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    sd_bus_flush_close_unref(asking);
    return 0;
}
