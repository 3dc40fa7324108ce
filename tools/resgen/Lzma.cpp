// The only file of the generator that includes liblzma.
#include "Lzma.h"

#include "Common/Exception.h"

#include <lzma.h>

namespace vqz::ResGen {

namespace {

// Frees the encoder's memory on every way out, including a failed check; the initialiser makes
// lzma_end valid even before an encoder is set up.
struct LzmaStream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&s); }
};

} // namespace

Bytes LzmaStore(const Bytes& data) {
    lzma_options_lzma opt;
    // The preset call returns true on failure. It fills in the whole option set, so the overrides
    // below must come after it. They must also match the properties byte: (pb * 5 + lp) * 9 + lc =
    // (2 * 5 + 0) * 9 + 3 = 93 = 0x5D.
    VQZ_CHECK(!lzma_lzma_preset(&opt, 9), "LZMA preset not supported");
    opt.dict_size = kLzmaDictSize;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    LzmaStream strm;
    lzma_ret rc = lzma_raw_encoder(&strm.s, filters);
    VQZ_CHECK(rc == LZMA_OK, "LZMA encoder set-up failed (%d)", static_cast<int>(rc));

    Bytes out = {kLzmaPropsByte,
                 static_cast<unsigned char>(kLzmaDictSize & 0xFF),
                 static_cast<unsigned char>((kLzmaDictSize >> 8) & 0xFF),
                 static_cast<unsigned char>((kLzmaDictSize >> 16) & 0xFF),
                 static_cast<unsigned char>((kLzmaDictSize >> 24) & 0xFF)};
    const size_t header = out.size();
    out.resize(header + data.size() + data.size() / 2 + 4096);
    strm.s.next_in = data.data();
    strm.s.avail_in = data.size();
    strm.s.next_out = out.data() + header;
    strm.s.avail_out = out.size() - header;
    for (;;) {
        rc = lzma_code(&strm.s, LZMA_FINISH);
        if (rc == LZMA_STREAM_END)
            break;
        VQZ_CHECK(rc == LZMA_OK, "LZMA encoding failed (%d)", static_cast<int>(rc));
        // Doubling may move the buffer, so the output pointer is set again: a full 5000 bytes
        // become 10000, with writing resumed at 5000.
        if (strm.s.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            strm.s.next_out = out.data() + used;
            strm.s.avail_out = out.size() - used;
        }
    }
    out.resize(out.size() - strm.s.avail_out);
    return out;
}

} // namespace vqz::ResGen
