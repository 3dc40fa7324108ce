// A document of TrueType fonts over the embedded test program, for the
// glyph cache tests: fonts to select, with no page to draw.
#pragma once

#include <memory>
#include <string>

#include "Common/UString.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::test {

// A document whose objects 3 .. 3 + count - 1 are TrueType fonts over the
// embedded test program ('X' a box 600 x 700 in 1000 units), written to
// `name` in `dir`.
inline std::unique_ptr<PDF::PDFDoc> FontsDocument(const ScratchDir& dir, const std::string& name, int count)
{
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
    const int first = 3;
    const int descriptor = first + count;
    for (int i = 0; i < count; ++i)
        b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /TestSans /FirstChar 88 /LastChar 88 "
                    "/Widths [600] /Encoding "
                    "/WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) + " 0 R >>");
    b.AddObject("<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontBBox [0 0 600 750] "
                "/ItalicAngle 0 /Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 " +
                std::to_string(descriptor + 1) + " 0 R >>");
    const std::string program = ReadFileBytes(DataPath("Fonts/glyphs.ttf"));
    b.AddStream("/Length1 " + std::to_string(program.size()), program);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    const std::string path = dir.File(name);
    WriteFileBytes(path, b.Build().bytes);
    return std::make_unique<PDF::PDFDoc>(UString(path));
}

// Font `index` of a FontsDocument.
inline PDF::Font FontOf(PDF::PDFDoc& doc, int index) { return PDF::Font(doc.GetSDFDoc().GetObj(3 + index)); }

} // namespace vqz::test
