/* The libpng reading shim: the one place that calls libpng for reading.
 *
 * libpng reports errors with longjmp. The jump target and every libpng call
 * live in the C file behind this header, and the callbacks into C++ return
 * status codes, so no C++ frame is ever jumped over. The C++ caller keeps
 * any exception its callbacks catch and raises it after vqz_png_read
 * returns. */
#ifndef VQZ_IMAGE_PNG_READ_SHIM_H
#define VQZ_IMAGE_PNG_READ_SHIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vqz_png_header {
    uint32_t width;
    uint32_t height;
    int bit_depth;
    int color_type;   /* 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGB+alpha */
    int interlaced;
    int has_phys;
    uint32_t phys_x;
    uint32_t phys_y;
    int phys_in_meters;
    size_t row_bytes; /* after de-interlacing is set up */
} vqz_png_header;

typedef struct vqz_png_extras {
    int has_trns;
    int num_trans;              /* palette images: alpha entries in trans_alpha */
    uint8_t trans_alpha[256];
    uint16_t trans_gray;        /* grey images */
    uint16_t trans_rgb[3];      /* RGB images */
    int num_palette;
    uint8_t palette[256 * 3];
} vqz_png_extras;

typedef struct vqz_png_reader {
    void* ctx;
    /* Fills `buf` with `n` bytes (a short read leaves zeros behind).
     * Returns 0, or nonzero when the source failed. */
    int (*read)(void* ctx, uint8_t* buf, size_t n);
    /* Returns the zero-filled row area (height x row_bytes bytes) for the
     * image, or NULL to stop reading. */
    uint8_t* (*rows)(void* ctx, const vqz_png_header* header);
} vqz_png_reader;

enum {
    VQZ_PNG_OK = 0,
    VQZ_PNG_NO_STRUCTS = 1,   /* libpng's structures could not be created */
    VQZ_PNG_ERROR = 2         /* libpng failed (damaged data) or a callback stopped it */
};

/* Looks up the libpng routine `name`: its address, or NULL when the library
 * or the routine is missing. */
typedef void* (*vqz_png_lookup)(const char* name);

/* Binds the libpng routines vqz_png_read calls through `lookup`, so that
 * libpng is loaded only when the first PNG is read. Returns 0 when every
 * routine was found. Called once, before the first vqz_png_read and never
 * at the same time as it. */
int vqz_png_read_bind(vqz_png_lookup lookup);

/* Reads a whole PNG file through `reader`. `header` and `extras` hold what
 * was read before any error. libpng's own error text goes to stderr. */
int vqz_png_read(const vqz_png_reader* reader, vqz_png_header* header, vqz_png_extras* extras);

#ifdef __cplusplus
}
#endif

#endif
