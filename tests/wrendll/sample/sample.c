/* A program of someone else's, built against the installed camera library:
 * prints the number of cameras and the model of each, or the library's message. */
#include <stdio.h>
#include <wren.h>

int main(void)
{
    int count = 0;
    int i;
    if (wren_init() != 0 || wren_camera_count(&count) != 0) {
        fprintf(stderr, "%s\n", wren_last_error());
        return 1;
    }
    printf("%d\n", count);
    for (i = 0; i < count; ++i) {
        char model[32];
        if (wren_camera_model(i, model, sizeof model) == 0)
            printf("%d %s\n", i, model);
    }
    /* A failure comes back as a code and a message, never as an abort. */
    if (wren_connect(count) != WREN_ERR_NO_CAMERA) {
        fprintf(stderr, "expected WREN_ERR_NO_CAMERA\n");
        return 1;
    }
    printf("%s\n", wren_last_error());
    return 0;
}
