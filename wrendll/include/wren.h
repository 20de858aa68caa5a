#ifndef WRENDLL_WREN_H
#define WRENDLL_WREN_H
/* wren.h: the camera library for C and every language that calls C.
 * SPDX-License-Identifier: LGPL-2.1-or-later
 *
 * Every function returns 0 when it worked, otherwise an error code, and gives
 * its results through out-parameters; nothing is ever thrown at the caller.
 * wren_last_error() gives the message of the calling thread's last failure.
 *
 * Calling order: wren_init (first) -> wren_camera_count (finds the cameras;
 * a camera is its position 0, 1, ... in that list) -> wren_connect(camera) ->
 * properties, captures, downloads -> wren_disconnect(camera). Finding cameras
 * again discards the list: disconnect first, and wait for an asynchronous
 * capture to end before.
 *
 * Cameras are looked for on the SCSI nodes of the system and, after them, at
 * the sockets of simulated cameras listed in WREN_SIMULATORS (paths separated
 * by colons). The supported models come from the settings file
 * ~/.config/kestrel/wren.ini (or kestrel/wren.ini under $XDG_CONFIG_DIRS); when
 * there is none, every model the library knows is accepted.
 *
 * Threads: one thread at a time per camera. A camera busy with an asynchronous
 * capture answers every other call with WREN_ERR_BUSY until it has finished.
 *
 * Build: cc prog.c $(pkg-config --cflags --libs wrendll), or in CMake
 * find_package(WrenDLL) and target_link_libraries(prog WrenDLL::wrendll). */

#include "WrenErrors.h"

#include <errno.h>
#include <stddef.h>

#if defined(WRENDLL_BUILDING)
#define WREN_API __attribute__((visibility("default")))
#else
#define WREN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. Besides the camera's and the library's codes of WrenErrors.h
 * (WREN_ERR_NO_ACK 13 ... WREN_ERR_CANCELLED 31), the C interface returns: */
enum {
    WREN_OK = 0,
    WREN_ERR_INVALID_ARGUMENT = 1, /* a null pointer, a negative size, a picture number outside the card */
    WREN_ERR_NO_MEMORY = 2,        /* memory ran out */
    WREN_ERR_INTERNAL = 3,         /* an unexpected failure inside the library */
    WREN_ERR_BUFFER_TOO_SMALL = 4, /* the picture does not fit the buffer (its size is given back) */
    WREN_ERR_NO_PICTURE = 5,       /* the card holds no picture, or the camera reports it empty */
    /* A failure of the operating system (the device, a file) is
     * WREN_ERR_SYSTEM + its errno value. */
    WREN_ERR_SYSTEM = 1000
};
/* The camera did not answer within the time-out (see wren_set_timeout). */
#define WREN_ERR_TIMED_OUT (WREN_ERR_SYSTEM + ETIMEDOUT)

/* The message of the calling thread's last failed call, for example
 * "wren_set_flash, camera 0: the camera refused the command
 * (WREN_ERR_REJECTED, 15)"; "" before any failure. A call that works leaves
 * it as it was. Valid until the thread's next failed call. */
WREN_API const char* wren_last_error(void);

/* The symbolic name of a code ("WREN_ERR_REJECTED", "WREN_ERR_SYSTEM"); never null. */
WREN_API const char* wren_error_name(int code);

/* ---- Cameras ------------------------------------------------------------ */

/* Sets the library up; call it first. */
WREN_API int wren_init(void);
/* Finds the cameras again and gives their number. */
WREN_API int wren_camera_count(int* count);
/* The camera's model name, terminated, cut to fit `size` bytes. */
WREN_API int wren_camera_model(int camera, char* buffer, size_t size);
/* Opens the camera's device; a connected camera stays connected. */
WREN_API int wren_connect(int camera);
/* Closes it; WREN_ERR_BUSY while an asynchronous capture runs. */
WREN_API int wren_disconnect(int camera);
/* How long one command may take before WREN_ERR_TIMED_OUT (default 45000 ms,
 * for every camera, from the next command on). */
WREN_API int wren_set_timeout(int milliseconds);

/* ---- Properties --------------------------------------------------------- */

/* Integer properties, named as `wren set --list` prints them (with _ for -).
 * Getters store the value through `value`; setters write it. */
WREN_API int wren_get_resolution(int camera, int* value); /* picture size and quality code */
WREN_API int wren_set_resolution(int camera, int value);
WREN_API int wren_get_camera_time(int camera, int* value); /* the camera's clock */
WREN_API int wren_set_camera_time(int camera, int value);
WREN_API int wren_get_flash(int camera, int* value); /* flash mode */
WREN_API int wren_set_flash(int camera, int value);
WREN_API int wren_get_white_balance(int camera, int* value); /* white balance mode */
WREN_API int wren_set_white_balance(int camera, int value);
WREN_API int wren_get_power_save_host(int camera, int* value); /* power saving while connected */
WREN_API int wren_set_power_save_host(int camera, int value);
WREN_API int wren_get_power_save_camera(int camera, int* value); /* power saving on battery */
WREN_API int wren_set_power_save_camera(int camera, int value);
WREN_API int wren_get_focus_mode(int camera, int* value); /* focus mode */
WREN_API int wren_set_focus_mode(int camera, int value);
WREN_API int wren_get_lcd_brightness(int camera, int* value); /* display brightness */
WREN_API int wren_set_lcd_brightness(int camera, int value);
WREN_API int wren_get_power_save_lcd(int camera, int* value); /* display power saving */
WREN_API int wren_set_power_save_lcd(int camera, int value);
WREN_API int wren_get_protect(int camera, int* value); /* protection of the current picture */
WREN_API int wren_set_protect(int camera, int value);
WREN_API int wren_get_metering(int camera, int* value); /* metering mode */
WREN_API int wren_set_metering(int camera, int value);
WREN_API int wren_get_electric_zoom(int camera, int* value); /* digital zoom */
WREN_API int wren_set_electric_zoom(int camera, int value);
WREN_API int wren_get_folder_no(int camera, int* value); /* folder number */
WREN_API int wren_set_folder_no(int camera, int value);
WREN_API int wren_get_iso_speed(int camera, int* value); /* ISO speed */
WREN_API int wren_set_iso_speed(int camera, int value);
WREN_API int wren_get_focus_position(int camera, int* value); /* manual focus position */
WREN_API int wren_set_focus_position(int camera, int value);
WREN_API int wren_get_optical_zoom(int camera, int* value); /* optical zoom */
WREN_API int wren_set_optical_zoom(int camera, int value);
WREN_API int wren_get_expo_bias(int camera, int* value); /* exposure compensation */
WREN_API int wren_set_expo_bias(int camera, int value);
WREN_API int wren_set_current_picture(
    int camera,
    int value); /* selects the picture (1 to the count) that picture_size and the downloads refer to; write only */
WREN_API int wren_set_led(int camera, int value);           /* the camera's lamp; write only */
WREN_API int wren_get_pictures(int camera, int* value);     /* pictures on the card; read only */
WREN_API int wren_get_remaining(int camera, int* value);    /* pictures the card still has room for; read only */
WREN_API int wren_get_picture_size(int camera, int* value); /* bytes of the current picture; read only */
WREN_API int wren_get_index_size(int camera, int* value);   /* bytes of the index data; read only */

/* Texts (at most 31 bytes for the camera identification). A getter stores the
 * terminated text, cut to fit `size` bytes. */
WREN_API int wren_get_camera_id(int camera, char* buffer, size_t size);
WREN_API int wren_set_camera_id(int camera, const char* text);
WREN_API int wren_get_folder_name(int camera, char* buffer, size_t size);
WREN_API int wren_set_folder_name(int camera, const char* text);

/* ---- Capture ------------------------------------------------------------ */

/* Takes a picture; returns once the camera has stored it on its card. */
WREN_API int wren_capture(int camera);

/* How an asynchronous capture ended: `status` is 0 when the picture was taken,
 * otherwise the error code (the message is then wren_last_error() of the
 * thread the callback runs in). Called once, in the library's worker thread,
 * after the camera became free again, so it may download the picture. */
typedef void (*wren_capture_callback)(int camera, int status, void* user);

/* Starts a capture and returns at once; `callback` (may be null) reports how
 * it ended. A camera that cannot start it (busy, not connected, ...) gives the
 * error here and the callback is not called. */
WREN_API int wren_capture_async(int camera, wren_capture_callback callback, void* user);
/* Waits until the camera's last asynchronous capture and its callback have
 * ended: 0, or WREN_ERR_TIMED_OUT after `timeout_ms` (negative: no limit). */
WREN_API int wren_wait(int camera, int timeout_ms);

/* ---- Download ----------------------------------------------------------- */

/* Progress of a download, after every packet in the calling thread:
 * bytes received so far and the picture's size. */
typedef void (*wren_progress_callback)(int camera, size_t received, size_t total, void* user);

/* Downloads picture `number` (1 to wren_get_pictures; 0 = the last one) into
 * `buffer` of `size` bytes and gives its length in `*length`. A picture larger
 * than `size` is not downloaded: WREN_ERR_BUFFER_TOO_SMALL with its length in
 * `*length` (ask with a null buffer and size 0). `progress` may be null. */
WREN_API int wren_download(int camera, int number, void* buffer, size_t size, size_t* length,
                           wren_progress_callback progress, void* user);
/* Downloads picture `number` into the file `path`, which appears only when the
 * whole picture has been written (an existing file is replaced). */
WREN_API int wren_download_file(int camera, int number, const char* path, wren_progress_callback progress, void* user);

#ifdef __cplusplus
}
#endif

#endif
