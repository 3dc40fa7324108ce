#include "Apps/Mornicle/DocumentAuthorization.h"

#include <cstdio>

#include "Apps/Mornicle/SdkPath.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace imprillo {
namespace {

constexpr int kMaxPrompts = 3;

bool TryPassword(vqz::SDF::DocImpl& doc, const std::string& password)
{
    // The password's bytes are handed over one unit per byte.
    return doc.InitStdSecurityHandler(
        vqz::UString(password.data(), static_cast<int32_t>(password.size()), vqz::e_bytes));
}

// The path for a message: units above 127 written as "\uXXXX"; the bytes
// of a name that is not UTF-8 above 127 as "\xHH".
std::string AsciiPath(const std::string& file)
{
    if (IsUtf8(file))
        return vqz::UString(file).ToAscii();
    std::string ascii;
    for (const char c : file) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128) {
            ascii += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            ascii += escaped;
        }
    }
    return ascii;
}

} // namespace

bool AuthorizeDocument(vqz::PDF::PDFDoc& document, const std::string& file, ConverterOptions& options)
{
    vqz::SDF::DocImpl& doc = document.GetSDFDoc().GetImpl();
    if (options.m_password.empty() ? doc.InitSecurityHandler(false) : TryPassword(doc, options.m_password))
        return true;

    // Whether the last password tried was a wrong one (not merely none).
    bool wrong = !options.m_password.empty();
    const bool may_ask = !options.m_noprompt && options.m_can_prompt && options.m_callback;
    if (!may_ask) {
        std::string why;
        if (wrong)
            why = "the password given with -p is wrong";
        else if (options.m_noprompt)
            why = "give it with -p";
        else
            why = "give it with -p; it is asked for only when standard input is a terminal";
        options.Error("A valid password is required to open: " + AsciiPath(file) + " (" + why + ")");
        options.Fail(e_result_password);
        return false;
    }

    for (int attempt = 0; attempt < kMaxPrompts; ++attempt) {
        const char* line = options.ReadLine(wrong ? std::string("Wrong password.\nPlease enter the correct password: ")
                                                  : "A password is required to open: " + AsciiPath(file) +
                                                        "\nPlease enter the password: ");
        if (!line)
            break;  // nothing more can be read: asking again is pointless
        WipeString(options.m_password);
        options.m_password = line;
        if (TryPassword(doc, options.m_password))
            return true;
        wrong = true;
    }

    if (wrong)
        options.Error("Wrong password. Failed to open: " + AsciiPath(file));
    else
        options.Error("A valid password is required to open: " + AsciiPath(file) + " (none was typed)");
    options.Fail(e_result_password);
    return false;
}

} // namespace imprillo
