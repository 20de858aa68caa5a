#ifndef WRENDLL_WREN_ERRORS_H
#define WRENDLL_WREN_ERRORS_H
/* The camera library's error codes, shared by WrenDLL.h (the exports, which
 * throw them) and wren.h (the C interface, which returns them). */

#ifdef __cplusplus
extern "C" {
#endif

typedef enum tagWREN_ERROR {
    WREN_ERR_NO_ACK = 13,         /* the camera did not acknowledge */
    WREN_ERR_NAK = 14,            /* the camera answered 0x15 (negative acknowledgement) */
    WREN_ERR_REJECTED = 15,       /* the camera answered 0x11 (refused) */
    WREN_ERR_BAD_RESPONSE = 16,   /* an answer was malformed or failed its checks */
    WREN_ERR_UNSUPPORTED_OS = 22, /* the kernel cannot do SCSI pass-through (reported as 29) */
    WREN_ERR_NO_CAMERA = 24,      /* no camera at this index */
    WREN_ERR_NOT_CONNECTED = 26,  /* the camera is not connected, or its device has gone */
    WREN_ERR_NO_ASPI = 28,        /* kept for the code table; never produced on Linux */
    WREN_ERR_INIT_FAILED = 29,    /* the library state or the device access could not be set up */
    WREN_ERR_BUSY = 30,           /* the camera is busy with another operation */
    WREN_ERR_CANCELLED = 31,      /* the camera cancelled a data write (0x18) */
    WREN_ERR_ASPI_FAILED = 32     /* kept for the code table; never produced on Linux */
} tagWREN_ERROR;

#ifdef __cplusplus
}
#endif

#endif
