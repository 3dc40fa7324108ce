// JPEG 2000 test images made with OpenJPEG in memory: lossless and in one
// tile unless the layout asks for the lossy wavelet, more resolutions,
// tiles, smaller code blocks or another progression order.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqz {
namespace test {

struct JPXComponent {
    uint32_t dx = 1, dy = 1;  // subsampling
    uint32_t prec = 8;
    bool sgnd = false;
    std::vector<int32_t> samples;  // ceil(w/dx) x ceil(h/dy), row by row
    bool alpha = false;            // written as an opacity channel (JP2 only)
};

struct JPXLayout {
    uint32_t width = 0, height = 0;
    std::vector<JPXComponent> comps;
    bool jp2 = true;  // JP2 file, or a raw codestream
    OPJ_COLOR_SPACE color_space = OPJ_CLRSPC_UNSPECIFIED;
    bool mct = false;
    bool lossy = false;         // the 9/7 wavelet at 1:10
    int resolutions = 2;
    uint32_t tile = 0;          // tiles of tile x tile; 0: one tile
    uint32_t tile_height = 0;   // tiles of tile x tile_height when not 0
    uint32_t code_block = 0;    // code blocks of code_block x code_block; 0: 64
    OPJ_PROG_ORDER order = OPJ_LRCP;
};

namespace detail {
struct Sink {
    std::string data;
    size_t pos = 0;
    static OPJ_SIZE_T Write(void* buf, OPJ_SIZE_T n, void* user) {
        auto* s = static_cast<Sink*>(user);
        if (s->data.size() < s->pos + n) s->data.resize(s->pos + n);
        std::memcpy(s->data.data() + s->pos, buf, n);
        s->pos += n;
        return n;
    }
    static OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->pos += static_cast<size_t>(n);
        if (s->data.size() < s->pos) s->data.resize(s->pos);
        return n;
    }
    static OPJ_BOOL Seek(OPJ_OFF_T n, void* user) {
        static_cast<Sink*>(user)->pos = static_cast<size_t>(n);
        return OPJ_TRUE;
    }
};
} // namespace detail

// The encoded image; throws std::runtime_error when OpenJPEG fails.
inline std::string EncodeJPX(const JPXLayout& layout) {
    std::vector<opj_image_cmptparm_t> params(layout.comps.size());
    for (size_t i = 0; i < layout.comps.size(); ++i) {
        const JPXComponent& c = layout.comps[i];
        opj_image_cmptparm_t& p = params[i];
        std::memset(&p, 0, sizeof p);
        p.dx = c.dx;
        p.dy = c.dy;
        p.w = (layout.width + c.dx - 1) / c.dx;
        p.h = (layout.height + c.dy - 1) / c.dy;
        p.prec = c.prec;
        p.sgnd = c.sgnd;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), layout.color_space);
    if (!image) throw std::runtime_error("opj_image_create");
    image->x0 = image->y0 = 0;
    image->x1 = layout.width;
    image->y1 = layout.height;
    for (size_t i = 0; i < layout.comps.size(); ++i) {
        const auto& s = layout.comps[i].samples;
        std::memcpy(image->comps[i].data, s.data(), s.size() * sizeof(int32_t));
        image->comps[i].alpha = layout.comps[i].alpha ? 1 : 0;
    }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = layout.lossy ? 10 : 0;  // 0: lossless
    cp.cp_disto_alloc = 1;
    cp.irreversible = layout.lossy ? 1 : 0;
    cp.tcp_mct = layout.mct ? 1 : 0;
    cp.numresolution = layout.resolutions;
    if (layout.tile > 0) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = static_cast<int>(layout.tile);
        cp.cp_tdy = static_cast<int>(layout.tile_height > 0 ? layout.tile_height : layout.tile);
    }
    if (layout.code_block > 0) cp.cblockw_init = cp.cblockh_init = static_cast<int>(layout.code_block);
    cp.prog_order = layout.order;
    opj_codec_t* codec = opj_create_compress(layout.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    detail::Sink sink;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, &detail::Sink::Write);
    opj_stream_set_skip_function(stream, &detail::Sink::Skip);
    opj_stream_set_seek_function(stream, &detail::Sink::Seek);
    const bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) throw std::runtime_error("OpenJPEG could not encode the test image");
    return sink.data;
}

// A component of w x h samples from f(x, y).
template <class F>
JPXComponent MakeComponent(uint32_t w, uint32_t h, F f, uint32_t prec = 8, uint32_t dx = 1, uint32_t dy = 1,
                           bool sgnd = false) {
    JPXComponent c{dx, dy, prec, sgnd, {}, false};
    const uint32_t cw = (w + dx - 1) / dx, ch = (h + dy - 1) / dy;
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) c.samples.push_back(static_cast<int32_t>(f(x, y)));
    return c;
}

// Three planes of w x h that look like a photograph to the wavelet: smooth
// waves, hard-edged blocks and a little noise, different in each plane.
inline std::vector<JPXComponent> PhotoLikePlanes(uint32_t w, uint32_t h) {
    std::vector<JPXComponent> planes;
    for (uint32_t c = 0; c < 3; ++c) {
        planes.push_back(MakeComponent(w, h, [c](uint32_t x, uint32_t y) {
            const double wave = 60 * std::sin(x * 0.013 * (c + 1) + y * 0.007) + 40 * std::cos(y * 0.021 - x * 0.004 * c);
            const int block = ((x / 97 + y / 61) & 1) ? 30 : -30;
            const uint32_t hash = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
            const int noise = static_cast<int>((hash * 2654435761u) >> 27) - 16;
            return std::clamp(128 + static_cast<int>(wave) + block + noise, 0, 255);
        }));
    }
    return planes;
}

// A 1,111 x 1,453 photograph-like RGB image where bands decoded apart can
// differ from the image decoded whole: lossy, with 8 resolutions, 16 x 16
// code blocks and RPCL order (a decode area's rows near its edges may come
// out a level off).
inline std::string LossyBandsImage() {
    JPXLayout lossy{1111, 1453, PhotoLikePlanes(1111, 1453), false, OPJ_CLRSPC_SRGB, true, true, 8};
    lossy.code_block = 16;
    lossy.order = OPJ_RPCL;
    return EncodeJPX(lossy);
}

// The same photograph in tiles of 300 x 257, its data cut at half: the
// whole image decodes (with warnings) where bands of the data as they
// are would fail.
inline std::string CutTiledImage() {
    JPXLayout tiled{1111, 1453, PhotoLikePlanes(1111, 1453), false, OPJ_CLRSPC_SRGB, true, true, 5, 300};
    tiled.tile_height = 257;
    std::string cut = EncodeJPX(tiled);
    cut.resize(cut.size() / 2);
    return cut;
}

// Where the tile-parts of a raw codestream start (their SOT markers), found
// by walking the main header's segments and the tile-parts' lengths; the
// walk stops at a length of 0 or at bytes that are no tile-part.
inline std::vector<size_t> TileParts(const std::string& data) {
    auto be = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n && at + size_t(i) < data.size(); ++i)
            v = v << 8 | static_cast<unsigned char>(data[at + size_t(i)]);
        return v;
    };
    std::vector<size_t> parts;
    size_t pos = 2;
    while (pos + 4 <= data.size() && be(pos, 2) != 0xFF90) pos += 2 + be(pos + 2, 2);
    while (pos + 10 <= data.size() && be(pos, 2) == 0xFF90) {
        parts.push_back(pos);
        if (be(pos + 6, 4) == 0) break;
        pos += be(pos + 6, 4);
    }
    return parts;
}

// One track of a Motion JPEG 2000 file, with its one sample.
struct MotionTrack {
    uint32_t number = 1;
    std::string handler = "vide";
    std::string sample;  // a codestream, wrapped in a "jp2c" box when `jp2c`
    bool jp2c = true;
};

namespace detail {
inline std::string Be32(uint64_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string Box(const char* type, const std::string& payload) {
    return Be32(8 + payload.size()) + type + payload;
}
// A box of version 0 without flags.
inline std::string FullBox(const char* type, const std::string& payload) {
    return Box(type, std::string(4, '\0') + payload);
}
} // namespace detail

// A Motion JPEG 2000 file: signature and file-type boxes, the samples in a
// media-data box, then the movie box with a track box per track (header,
// handler, sample tables). `first_offset` (when not 0) replaces the first
// track's chunk offset.
inline std::string MotionJPEG2000(const std::vector<MotionTrack>& tracks, uint64_t first_offset = 0) {
    using detail::Be32;
    using detail::Box;
    using detail::FullBox;
    const std::string head = Box("jP  ", "\r\n\x87\n") + Box("ftyp", std::string("mjp2") + Be32(0) + "mjp2");
    std::string samples, traks;
    for (const MotionTrack& t : tracks) {
        const std::string sample = t.jp2c ? Box("jp2c", t.sample) : t.sample;
        uint64_t offset = head.size() + 8 + samples.size();
        if (&t == &tracks.front() && first_offset != 0)
            offset = first_offset;
        samples += sample;
        const std::string stbl =
            Box("stbl", FullBox("stsd", Be32(1) + Box("mjp2", std::string(6, '\0') + "\0\1")) +
                            FullBox("stsz", Be32(0) + Be32(1) + Be32(sample.size())) +
                            FullBox("stsc", Be32(1) + Be32(1) + Be32(1) + Be32(1)) +
                            FullBox("stco", Be32(1) + Be32(offset)));
        const std::string tkhd = FullBox("tkhd", Be32(0) + Be32(0) + Be32(t.number) + std::string(68, '\0'));
        const std::string hdlr = FullBox("hdlr", Be32(0) + t.handler + std::string(13, '\0'));
        traks += Box("trak", tkhd + Box("mdia", hdlr + Box("minf", stbl)));
    }
    return head + Box("mdat", samples) + Box("moov", FullBox("mvhd", std::string(96, '\0')) + traks);
}

} // namespace test
} // namespace vqz
