// The rules that turn the stored option values into conversion settings.
//
// They run for every document (ConvertDocument) and say nothing: a value
// that a rule replaces is reported once per run by CheckOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Apps/Mornicle/ConverterOptions.h"
#include "Common/Rect.h"

namespace imprillo {

// The converter's output formats.
enum class OutputFormat { PNG, PNG8, JPEG, TIFF, TIFF8, BMP, RAW };

// Recognises m_format (exact, case-sensitive names) and rewrites it to the
// normalised name: "jpg", "tif", "bmp", "raw", "png", "png8" ("png" with
// m_gray, which also makes the format PNG) or "tif8". An unknown name gives
// nothing and leaves m_format unchanged; the caller refuses it.
std::optional<OutputFormat> InterpretFormat(ConverterOptions& options);

// The extension of the image files (without the dot): "png" for PNG8, "tif"
// for TIFF8, else the normalised format name. Never anything else, so no
// text of the command line reaches a path this way.
const char* FormatExtension(OutputFormat format);

// The name handed to the drawing object's export for the format.
const char* FormatExportName(OutputFormat format);

// Whether --multipage asks for TIFF files (tif or tif8). Their pages are
// opaque: a document of one page, written as a TIFF of its own, is drawn on
// white like the pages of a multi-page file, whatever --transparent_page
// says.
bool MultiPageTiffAsked(const ConverterOptions& options, OutputFormat format);

// JPEG quality: below 10 becomes 10; above 100 becomes 100. The result is
// stored back into m_quality and returned.
int32_t ClampQuality(ConverterOptions& options);

// "off" 0, "on" 1, "pdfx" 2; nothing for any other value.
std::optional<int32_t> OverprintMode(const std::string& value);

// "0" 0, "90" 1, "180" 2, "270" 3 quarter turns; nothing for any other
// value (the rotation is then 0).
std::optional<int32_t> RotationOption(const std::string& value);

// "media" 0, "crop" 1, "bleed" 2, "trim" 3, "art" 4; nothing for any other
// value (the box is then crop).
std::optional<int32_t> BoxOption(const std::string& value);

// The clip rectangle of m_clip when it is set and reads as four numbers;
// a value that does not is reported at every verbosity and gives nothing.
std::optional<vqz::PDF::Rect> ClipOption(const ConverterOptions& options);

// m_dpi raised to 1 when below 1 (NaN stays), stored back and returned.
double RaiseDpi(ConverterOptions& options);

// m_max_memory (MiB, at least 1 once checked) in bytes. A budget of more
// bytes than 64 bits count is no limit: the largest count.
uint64_t MemoryBudgetBytes(const ConverterOptions& options);

} // namespace imprillo
