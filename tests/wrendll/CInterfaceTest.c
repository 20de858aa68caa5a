/* The C interface from a C99 program: every kind of failure the camera can
 * show comes back as a code and a message, and the program carries on. The
 * cameras are wren-camsim processes, each with its own fault, found through
 * the built-in model list (no settings file exists in the test's folder). */
#define _POSIX_C_SOURCE 200809L

#include "wrendll/include/wren.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* Every failed check adds one here and the program carries on, so a single run reports them all;
   main turns the count into the exit status. */
static int failures = 0;

/* The do-while makes the macro one statement, so it can be the unbraced body of a for loop, as in
   main. The condition is evaluated once, which matters because it often contains the library call
   under test. */
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition);                              \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* The call returned `code` and the thread's message names it and the call. */
static void expectFailure(int got, int code, const char* function, const char* name, int line)
{
    /* The tested call was evaluated as an argument before this function began, so the message read
       here is the one it left. Another library call in between could replace it. */
    const char* message = wren_last_error();
    /* Substring matches let a caller ask for more than the bare names: "wren_get_flash, camera 5"
       also checks the index, and `name` may be plain text such as "there is no picture 7". */
    if (got != code || !strstr(message, name) || !strstr(message, function)) {
        fprintf(stderr, "%s:%d: expected %s (%d) from %s, got %d: \"%s\"\n", __FILE__, line, name, code, function, got,
                message);
        ++failures;
    }
}
/* A macro so that __LINE__ is the line of the failing case and not one inside expectFailure. */
#define EXPECT_FAILURE(call, code, function, name) expectFailure((call), (code), (function), (name), __LINE__)

/* ---- Simulated cameras */

enum { kPlain, kRefusing, kNaking, kDropping, kSlow, kCameras };

/* Rows follow the order of the enum above and end at NULL, which startSimulator uses to stop
   copying. The longest row has six options and its NULL, within the nine slots. */
static const char* const kOptions[kCameras][9] = {
    {"--preload", "1", NULL}, {"--refuse", "set:7", "--refuse", "action:2", NULL},
    {"--nak", "set:7", NULL}, {"--preload", "1", "--packet-size", "20000", "--drop-after-packets", "1", NULL},
    {"--delay", "150", NULL},
};

/* Entries are zero until a simulator is spawned, which tells stopSimulators what to skip. */
static pid_t simulators[kCameras];
static char folder[256];

static int accepts(const char* path)
{
    struct sockaddr_un address;
    int fd;
    int ok;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    /* sun_path is a short fixed array; ">=" keeps room for the terminator. A path that is too long
       counts as not accepting. */
    if (strlen(path) >= sizeof address.sun_path)
        return 0;
    memcpy(address.sun_path, path, strlen(path) + 1);
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    /* connect fails while the socket file is missing or nobody listens on it, so success means the
       simulator is ready. The probe sends nothing and is closed at once. */
    ok = connect(fd, (const struct sockaddr*)&address, sizeof address) == 0;
    close(fd);
    return ok;
}

static void pause10ms(void)
{
    struct timespec t;
    t.tv_sec = 0;
    t.tv_nsec = 10000000L;
    nanosleep(&t, NULL);
}

/* Leaves the socket's path in `socketPath` for main to collect. After a 0 from the waiting loop
   the process may still be running, and its pid stays in `simulators` for stopSimulators to end. */
static int startSimulator(int index, const char* program, char* socketPath, size_t size)
{
    /* Three fixed entries, at most eight options and the closing NULL make 12, so 16 slots
       suffice. */
    char* argv[16];
    int argc = 0;
    int i;
    int attempt;
    snprintf(socketPath, size, "%s/cam%d.sock", folder, index);
    argv[argc++] = (char*)program;
    argv[argc++] = (char*)"--socket";
    argv[argc++] = socketPath;
    for (i = 0; kOptions[index][i]; ++i)
        argv[argc++] = (char*)kOptions[index][i];
    argv[argc] = NULL;
    /* posix_spawn returns an error number instead of setting errno, so anything but 0 is a
       failure. The child inherits the environment as it is now, including the XDG variables main
       has already set. */
    if (posix_spawn(&simulators[index], program, NULL, NULL, argv, environ) != 0)
        return 0;
    /* The socket accepts once the simulator listens; give up after 10 s. */
    for (attempt = 0; attempt < 1000; ++attempt) {
        if (accepts(socketPath))
            return 1;
        pause10ms();
    }
    return 0;
}

static void stopSimulators(void)
{
    int i;
    for (i = 0; i < kCameras; ++i) {
        /* A pid of 0 must be skipped: kill(0, ...) would signal this program's whole process
           group. */
        if (simulators[i] > 0) {
            kill(simulators[i], SIGTERM);
            /* Waiting reaps the process and ensures it has ended before main deletes the folder
               with its socket. */
            waitpid(simulators[i], NULL, 0);
        }
    }
}

/* ---- Callbacks */

struct Completion {
    /* Guards the fields below, which the callback of an asynchronous capture writes and the test
       cases read. */
    pthread_mutex_t mutex;
    int calls;
    int camera;
    int status;
    char message[512];
};
/* The -1 values mark "no callback yet": neither is a valid camera index or the success status 0. */
static struct Completion completion = {PTHREAD_MUTEX_INITIALIZER, 0, -1, -1, ""};

static void onCaptured(int camera, int status, void* user)
{
    struct Completion* c = (struct Completion*)user;
    pthread_mutex_lock(&c->mutex);
    ++c->calls;
    c->camera = camera;
    c->status = status;
    /* The error text belongs to the thread that runs the callback, so it is copied here and not
       fetched later by the test. Success stores an empty string, and a long message is cut to fit. */
    snprintf(c->message, sizeof c->message, "%s", status ? wren_last_error() : "");
    pthread_mutex_unlock(&c->mutex);
}

/* Call this before starting a capture and not while one is running; a later `calls == 1` then
   means exactly one callback for that capture. */
static void resetCompletion(void)
{
    pthread_mutex_lock(&completion.mutex);
    completion.calls = 0;
    completion.camera = -1;
    completion.status = -1;
    completion.message[0] = '\0';
    pthread_mutex_unlock(&completion.mutex);
}

struct Progress {
    int calls;
    size_t last;
    size_t total;
    /* Starts at 1 and stays 0 once a report fails to increase. */
    int rising;
};

static void onProgress(int camera, size_t received, size_t total, void* user)
{
    struct Progress* p = (struct Progress*)user;
    (void)camera;
    /* Strictly more bytes are required each time: reports of 1000, 2000, 2000 clear `rising` at
       the third. As `last` starts at 0, a first report of 0 bytes clears it too. */
    if (received <= p->last)
        p->rising = 0;
    ++p->calls;
    p->last = received;
    p->total = total;
}

/* ---- Cases */

static void badCameraIndex(void)
{
    int value = 0;
    /* Valid indexes run from 0 to 4, so 5 is the first one past the end. */
    EXPECT_FAILURE(wren_get_flash(5, &value), WREN_ERR_NO_CAMERA, "wren_get_flash, camera 5", "WREN_ERR_NO_CAMERA");
    EXPECT_FAILURE(wren_set_flash(-1, 1), WREN_ERR_NO_CAMERA, "wren_set_flash, camera -1", "WREN_ERR_NO_CAMERA");
    EXPECT_FAILURE(wren_connect(kCameras), WREN_ERR_NO_CAMERA, "wren_connect", "WREN_ERR_NO_CAMERA");
    EXPECT_FAILURE(wren_disconnect(kCameras), WREN_ERR_NO_CAMERA, "wren_disconnect", "WREN_ERR_NO_CAMERA");
    EXPECT_FAILURE(wren_capture_async(9, onCaptured, &completion), WREN_ERR_NO_CAMERA, "wren_capture_async",
                   "WREN_ERR_NO_CAMERA");
    /* The errors above must not disturb a camera that is connected. */
    CHECK(wren_get_flash(kPlain, &value) == 0);
}

static void disconnected(void)
{
    int value = 0;
    char model[8];
    CHECK(wren_disconnect(kPlain) == 0);
    EXPECT_FAILURE(wren_get_flash(kPlain, &value), WREN_ERR_NOT_CONNECTED, "wren_get_flash", "WREN_ERR_NOT_CONNECTED");
    EXPECT_FAILURE(wren_capture(kPlain), WREN_ERR_NOT_CONNECTED, "wren_capture", "WREN_ERR_NOT_CONNECTED");
    /* The model name needs no connection; a small buffer gets a cut, terminated text. */
    CHECK(wren_camera_model(kPlain, model, sizeof model) == 0);
    CHECK(strcmp(model, "VX-E") == 0);
    /* Three bytes hold "VX" and the terminator, so "VX-E" is cut after two characters. */
    CHECK(wren_camera_model(kPlain, model, 3) == 0);
    CHECK(strcmp(model, "VX") == 0);
    /* Later cases use this camera and expect it connected, so it has to be reconnected here. */
    CHECK(wren_connect(kPlain) == 0);
    CHECK(wren_get_flash(kPlain, &value) == 0);
}

static void invalidArguments(void)
{
    size_t length = 0;
    char small[4];
    EXPECT_FAILURE(wren_get_flash(kPlain, NULL), WREN_ERR_INVALID_ARGUMENT, "wren_get_flash",
                   "WREN_ERR_INVALID_ARGUMENT");
    EXPECT_FAILURE(wren_camera_count(NULL), WREN_ERR_INVALID_ARGUMENT, "wren_camera_count",
                   "WREN_ERR_INVALID_ARGUMENT");
    EXPECT_FAILURE(wren_set_timeout(0), WREN_ERR_INVALID_ARGUMENT, "wren_set_timeout", "WREN_ERR_INVALID_ARGUMENT");
    /* A null buffer with a claimed size of 10 is an error, unlike the null buffer of size 0 that
       other cases use to ask for the length. */
    EXPECT_FAILURE(wren_download(kPlain, 1, NULL, 10, &length, NULL, NULL), WREN_ERR_INVALID_ARGUMENT, "wren_download",
                   "WREN_ERR_INVALID_ARGUMENT");
    EXPECT_FAILURE(wren_download(kPlain, 7, small, sizeof small, &length, NULL, NULL), WREN_ERR_INVALID_ARGUMENT,
                   "wren_download", "there is no picture 7");
    /* A buffer too small: nothing is written to it, the size comes back. */
    memset(small, 'x', sizeof small);
    EXPECT_FAILURE(wren_download(kPlain, 1, small, sizeof small, &length, NULL, NULL), WREN_ERR_BUFFER_TOO_SMALL,
                   "wren_download", "WREN_ERR_BUFFER_TOO_SMALL");
    CHECK(length > 1000);
    CHECK(memcmp(small, "xxxx", 4) == 0);
}

static void propertiesAndDownload(void)
{
    /* Starts at a value the test does not set, so a getter that reports success without writing is
       noticed. */
    int value = -1;
    int before = 0;
    int after = 0;
    size_t length = 0;
    unsigned char* picture;
    struct Progress progress = {0, 0, 0, 1};
    char path[300];
    struct stat info;

    CHECK(wren_set_flash(kPlain, 2) == 0);
    CHECK(wren_get_flash(kPlain, &value) == 0 && value == 2);
    CHECK(wren_set_camera_id(kPlain, "bench 3") == 0);
    {
        char id[32];
        CHECK(wren_get_camera_id(kPlain, id, sizeof id) == 0 && strcmp(id, "bench 3") == 0);
    }

    CHECK(wren_get_pictures(kPlain, &before) == 0);
    CHECK(wren_capture(kPlain) == 0);
    CHECK(wren_get_pictures(kPlain, &after) == 0 && after == before + 1);

    /* First half of a two-step download: no buffer and size 0 fail as too small but deliver the
       length to allocate. */
    CHECK(wren_download(kPlain, 0, NULL, 0, &length, NULL, NULL) == WREN_ERR_BUFFER_TOO_SMALL);
    picture = (unsigned char*)malloc(length);
    CHECK(picture != NULL);
    if (!picture)
        return;
    CHECK(wren_download(kPlain, 0, picture, length, &length, onProgress, &progress) == 0);
    CHECK(picture[0] == 0xFF && picture[1] == 0xD8); /* a JPEG */
    /* The last report must equal both the announced total and the picture's length, so progress
       ends at the whole picture. */
    CHECK(progress.calls >= 1 && progress.rising && progress.last == length && progress.total == length);
    free(picture);

    snprintf(path, sizeof path, "%s/picture.jpg", folder);
    CHECK(wren_download_file(kPlain, 1, path, NULL, NULL) == 0);
    CHECK(stat(path, &info) == 0 && info.st_size > 1000);
    snprintf(path, sizeof path, "%s/no-such-folder/picture.jpg", folder);
    /* System errors are WREN_ERR_SYSTEM plus the errno value; the missing parent folder gives
       ENOENT, which is 2. */
    EXPECT_FAILURE(wren_download_file(kPlain, 1, path, NULL, NULL), WREN_ERR_SYSTEM + 2 /* ENOENT */,
                   "wren_download_file", "no-such-folder");
}

static void refused(void)
{
    int value = 0;
    EXPECT_FAILURE(wren_set_flash(kRefusing, 1), WREN_ERR_REJECTED, "wren_set_flash, camera 1", "WREN_ERR_REJECTED");
    EXPECT_FAILURE(wren_capture(kRefusing), WREN_ERR_REJECTED, "wren_capture", "WREN_ERR_REJECTED");
    /* The asynchronous capture starts, and its callback tells the refusal. */
    resetCompletion();
    /* Starting succeeds although this camera refuses the capture, and the wait below returns 0 as
       well; the refusal is visible only in what the callback stored. */
    CHECK(wren_capture_async(kRefusing, onCaptured, &completion) == 0);
    CHECK(wren_wait(kRefusing, -1) == 0);
    pthread_mutex_lock(&completion.mutex);
    CHECK(completion.calls == 1);
    CHECK(completion.camera == kRefusing);
    CHECK(completion.status == WREN_ERR_REJECTED);
    CHECK(strstr(completion.message, "WREN_ERR_REJECTED") != NULL);
    pthread_mutex_unlock(&completion.mutex);
    CHECK(wren_get_flash(kRefusing, &value) == 0);
}

static void negativeAcknowledgement(void)
{
    int value = 0;
    /* The simulator gets the same "set:7" as the refusing one, but under --nak, and the library
       must report a different code for it. */
    EXPECT_FAILURE(wren_set_flash(kNaking, 1), WREN_ERR_NAK, "wren_set_flash", "WREN_ERR_NAK");
    CHECK(wren_get_flash(kNaking, &value) == 0);
}

static void droppedConnection(void)
{
    size_t length = 0;
    unsigned char* picture;
    CHECK(wren_download(kDropping, 1, NULL, 0, &length, NULL, NULL) == WREN_ERR_BUFFER_TOO_SMALL);
    picture = (unsigned char*)malloc(length);
    CHECK(picture != NULL);
    if (!picture)
        return;
    /* This simulator drops the connection after one packet, so the picture breaks off during the
       transfer. */
    EXPECT_FAILURE(wren_download(kDropping, 1, picture, length, &length, NULL, NULL), WREN_ERR_NOT_CONNECTED,
                   "wren_download", "WREN_ERR_NOT_CONNECTED");
    /* The next call reconnects and works. */
    CHECK(wren_download(kDropping, 1, picture, length, &length, NULL, NULL) == 0);
    CHECK(picture[0] == 0xFF && picture[1] == 0xD8);
    free(picture);
}

static void timeOutAndBusy(void)
{
    int value = 0;
    /* A timeout of 30 is below this camera's --delay of 150, so the next call must run out of
       time. The long timeout is restored before the remaining calls. */
    CHECK(wren_set_timeout(30) == 0);
    EXPECT_FAILURE(wren_get_flash(kSlow, &value), WREN_ERR_TIMED_OUT, "wren_get_flash", "WREN_ERR_TIMED_OUT");
    CHECK(wren_set_timeout(45000) == 0);
    CHECK(wren_get_flash(kSlow, &value) == 0);

    /* A slow camera holds its asynchronous capture long enough to be busy. */
    resetCompletion();
    CHECK(wren_capture_async(kSlow, onCaptured, &completion) == 0);
    /* These three calls must come before wren_wait, while the capture is still pending. */
    EXPECT_FAILURE(wren_get_flash(kSlow, &value), WREN_ERR_BUSY, "wren_get_flash", "WREN_ERR_BUSY");
    EXPECT_FAILURE(wren_disconnect(kSlow), WREN_ERR_BUSY, "wren_disconnect", "WREN_ERR_BUSY");
    EXPECT_FAILURE(wren_capture_async(kSlow, onCaptured, &completion), WREN_ERR_BUSY, "wren_capture_async",
                   "WREN_ERR_BUSY");
    CHECK(wren_wait(kSlow, -1) == 0);
    pthread_mutex_lock(&completion.mutex);
    /* One call in total also shows that the capture turned down as busy did not run its callback. */
    CHECK(completion.calls == 1 && completion.status == 0);
    pthread_mutex_unlock(&completion.mutex);
    CHECK(wren_get_flash(kSlow, &value) == 0);
}

int main(void)
{
    const char* binaryDir = getenv("PIXMIRA_BINARY_DIR");
    char program[512];
    /* Five paths of at most 299 characters, four colons and the terminator come to exactly 1500
       bytes, the size of this array. */
    char sockets[kCameras * 300];
    char socketPath[300];
    char setting[300];
    int count = 0;
    int i;

    snprintf(program, sizeof program, "%s/bin/wren-camsim", binaryDir ? binaryDir : ".");
    if (access(program, X_OK) != 0) {
        printf("wren-camsim is not built: skipped\n");
        /* 77 is the customary exit status for a skipped test. */
        return 77;
    }
    /* mkdtemp replaces the six X characters in place, so the template has to sit in a writable
       array. */
    snprintf(folder, sizeof folder, "/tmp/wren-c-interface-XXXXXX");
    if (!mkdtemp(folder))
        return 1;
    /* A fresh machine: no settings file anywhere. */
    snprintf(setting, sizeof setting, "%s/config", folder);
    /* Neither configuration folder is created. Both variables are set before the simulators start
       and before wren_init. */
    setenv("XDG_CONFIG_HOME", setting, 1);
    snprintf(setting, sizeof setting, "%s/machine", folder);
    setenv("XDG_CONFIG_DIRS", setting, 1);

    sockets[0] = '\0';
    for (i = 0; i < kCameras; ++i) {
        if (!startSimulator(i, program, socketPath, sizeof socketPath)) {
            fprintf(stderr, "wren-camsim did not start\n");
            /* Also ends the simulators started in earlier rounds. */
            stopSimulators();
            return 1;
        }
        if (i > 0)
            strcat(sockets, ":");
        strcat(sockets, socketPath);
    }
    /* The paths are joined in enum order, and the cases rely on the library numbering its cameras
       the same way. This must be set before wren_init. */
    setenv("WREN_SIMULATORS", sockets, 1);

    /* Checked before any other library call, since it expects that no error has been recorded yet. */
    CHECK(strcmp(wren_last_error(), "") == 0);
    CHECK(wren_init() == 0);
    CHECK(wren_camera_count(&count) == 0);
    CHECK(count == kCameras);
    /* The cases address cameras by fixed index, so they run only when all of them were found. */
    if (count == kCameras) {
        for (i = 0; i < kCameras; ++i)
            CHECK(wren_connect(i) == 0);
        badCameraIndex();
        disconnected();
        invalidArguments();
        propertiesAndDownload();
        refused();
        negativeAcknowledgement();
        droppedConnection();
        timeOutAndBusy();
        for (i = 0; i < kCameras; ++i)
            CHECK(wren_disconnect(i) == 0);
    }
    CHECK(strcmp(wren_error_name(WREN_ERR_TIMED_OUT), "WREN_ERR_TIMED_OUT") == 0);
    /* An offset such as 5 carries the errno value, and the name stays that of the base code. */
    CHECK(strcmp(wren_error_name(WREN_ERR_SYSTEM + 5), "WREN_ERR_SYSTEM") == 0);

    stopSimulators();
    {
        char command[400];
        snprintf(command, sizeof command, "rm -rf '%s'", folder);
        if (system(command) != 0)
            ++failures;
    }
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    else
        printf("all checks passed\n");
    /* Returns 1 and not the count, because an exit status keeps only its low eight bits and 256
       failures would read as success. */
    return failures ? 1 : 0;
}
