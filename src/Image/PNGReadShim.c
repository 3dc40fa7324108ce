/*
 * Reads a PNG through libpng routines held in a table of function pointers. vqz_png_read_bind has
 * to fill that table before the first read, and all reads then share it. vqz_png_read creates
 * libpng's structures, runs the steps under a jump target and destroys the structures however the
 * steps end. File bytes and the row buffer come from the caller's callbacks, while header and
 * extras fill up as the steps advance.
 */
#include "Image/PNGReadShim.h"

#include <png.h>
#include <string.h>

/* libpng's routines used here, bound by vqz_png_read_bind. */
#define VQZ_PNG_READ_ROUTINES(X) \
    X(png_create_info_struct) \
    X(png_create_read_struct) \
    X(png_destroy_read_struct) \
    X(png_error) \
    X(png_get_IHDR) \
    X(png_get_PLTE) \
    X(png_get_io_ptr) \
    X(png_get_pHYs) \
    X(png_get_rowbytes) \
    X(png_get_tRNS) \
    X(png_get_valid) \
    X(png_read_info) \
    X(png_read_row) \
    X(png_read_update_info) \
    X(png_set_interlace_handling) \
    X(png_set_longjmp_fn) \
    X(png_set_read_fn)

/* Takes each pointer's type from the declaration in png.h, so calls through the table are checked
   like direct ones. */
#define VQZ_PNG_READ_SLOT(name) __typeof__(&name) name;
static struct {
    VQZ_PNG_READ_ROUTINES(VQZ_PNG_READ_SLOT)
} api;

int vqz_png_read_bind(vqz_png_lookup lookup) {
    /* One miss is enough for a result of 1, but the remaining routines are still looked up. */
    int missing = 0;
#define VQZ_PNG_READ_BIND(name) \
    if ((api.name = (__typeof__(api.name))lookup(#name)) == NULL) missing = 1;
    VQZ_PNG_READ_ROUTINES(VQZ_PNG_READ_BIND)
#undef VQZ_PNG_READ_BIND
    return missing;
}

static void vqz_png_read_data(png_structp png, png_bytep data, size_t length) {
    const vqz_png_reader* reader = (const vqz_png_reader*)api.png_get_io_ptr(png);
    /* png_error does not return: it jumps to the setjmp in vqz_png_read_impl, which is how a
       failed callback ends the read. */
    if (reader->read(reader->ctx, data, length) != 0) api.png_error(png, "read error");
}

/* The reading steps; libpng may leave them by longjmp at any call. */
static void vqz_png_read_steps(png_structp png, png_infop info, const vqz_png_reader* reader,
                               vqz_png_header* header, vqz_png_extras* extras) {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0, passes = 1, pass;
    png_uint_32 y;
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    uint8_t* rows;

    api.png_set_read_fn(png, (png_voidp)reader, vqz_png_read_data);
    /* Has to precede the getters below, as it reads the chunks that come before the image data. */
    api.png_read_info(png, info);
    api.png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, NULL, NULL);
    header->width = width;
    header->height = height;
    header->bit_depth = bit_depth;
    header->color_type = color_type;
    header->interlaced = interlace != PNG_INTERLACE_NONE;
    if (api.png_get_pHYs(png, info, &res_x, &res_y, &unit)) {
        header->has_phys = 1;
        header->phys_x = res_x;
        header->phys_y = res_y;
        header->phys_in_meters = unit == PNG_RESOLUTION_METER;
    }
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = NULL;
        int num = 0;
        if (api.png_get_PLTE(png, info, &palette, &num) && palette && num > 0) {
            int i;
            /* Keeps the copy inside extras->palette, which has room for 256 entries of three
               bytes. Entry 2 goes to bytes 6 to 8. */
            if (num > 256) num = 256;
            for (i = 0; i < num; ++i) {
                extras->palette[3 * i] = palette[i].red;
                extras->palette[3 * i + 1] = palette[i].green;
                extras->palette[3 * i + 2] = palette[i].blue;
            }
            extras->num_palette = num;
        }
    }
    /* The alpha list serves palette images and the key colour serves grey and RGB ones, so each
       pointer is tested on its own. */
    if (api.png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_bytep alpha = NULL;
        int num = 0;
        png_color_16p key = NULL;
        api.png_get_tRNS(png, info, &alpha, &num, &key);
        extras->has_trns = 1;
        if (alpha && num > 0) {
            if (num > 256) num = 256;
            memcpy(extras->trans_alpha, alpha, (size_t)num);
            extras->num_trans = num;
        }
        if (key) {
            extras->trans_gray = key->gray;
            extras->trans_rgb[0] = key->red;
            extras->trans_rgb[1] = key->green;
            extras->trans_rgb[2] = key->blue;
        }
    }
    /* Must come before png_read_update_info, so that the row size below is that of a full,
       de-interlaced row. An interlaced image takes seven passes, any other a single one. */
    if (header->interlaced) passes = api.png_set_interlace_handling(png);
    api.png_read_update_info(png, info);
    header->row_bytes = api.png_get_rowbytes(png, info);

    rows = reader->rows(reader->ctx, header);
    if (!rows) api.png_error(png, "image buffer refused");
    /* Every pass goes over the same rows again, and libpng adds the pixels of that pass to what
       earlier passes left there. The buffer must therefore stay untouched between passes. */
    for (pass = 0; pass < passes; ++pass)
        for (y = 0; y < height; ++y) api.png_read_row(png, rows + (size_t)y * header->row_bytes, NULL);
}

/* The jump target: no local of this frame changes between setjmp and a
 * longjmp back to it. */
static int vqz_png_read_impl(png_structp png, png_infop info, const vqz_png_reader* reader,
                             vqz_png_header* header, vqz_png_extras* extras) {
    /* setjmp gives 0 when the target is set and nonzero when libpng jumps back. This frame must
       stay active while the steps run, since jumping into a function that has returned is
       undefined. */
    if (setjmp(*api.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) return VQZ_PNG_ERROR;
    vqz_png_read_steps(png, info, reader, header, extras);
    return VQZ_PNG_OK;
}

int vqz_png_read(const vqz_png_reader* reader, vqz_png_header* header, vqz_png_extras* extras) {
    png_structp png;
    png_infop info;
    int result;

    /* The steps set flags such as has_phys and has_trns only when the chunk exists, so zero has to
       mean absent, also after an early error. */
    memset(header, 0, sizeof *header);
    memset(extras, 0, sizeof *extras);
    /* libpng compares this version string with its own and returns NULL when the two are
       incompatible. */
    png = api.png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (!png) return VQZ_PNG_NO_STRUCTS;
    info = api.png_create_info_struct(png);
    if (!info) {
        api.png_destroy_read_struct(&png, NULL, NULL);
        return VQZ_PNG_NO_STRUCTS;
    }
    result = vqz_png_read_impl(png, info, reader, header, extras);
    /* Reached after success and after a jump alike, because vqz_png_read_impl returns normally in
       both cases. */
    api.png_destroy_read_struct(&png, &info, NULL);
    return result;
}
