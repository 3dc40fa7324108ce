// The converter's one settings record and its message sink.
//
// The entry point creates one ConverterOptions per run and passes it by
// pointer to every converter routine; the routines read it and record the
// last error code in m_result. Values adjusted while one document is
// converted (the normalised format name, the clamped quality, the raised
// dpi, a password typed at a prompt) stay for the documents that follow.
//
// The converter never prints: every message goes through m_callback, so the
// same routines can run under another host with its own sink.
//
// Problems are errors or warnings. An error means a file or a page was not
// written (or the run stopped) and goes out at every verbosity; a warning
// means something was left out or replaced but the output was still
// written, and goes out at verbosity 1 and above. Both name where they
// happened: "<file>: <reason>" or "<file>, page <n>: <reason>" (see
// MessageSubject). Warnings that arise inside the SDK while a page is drawn
// reach Warning(reason) through a report procedure (ForwardErrorToCallback),
// which names the file and page being converted (m_subject).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace imprillo {

class OutputRegistry;

// Message kinds handed to a ConverterCallback.
enum MessageKind : int {
    e_msg_error = 1,        // an error; text is the message
    e_msg_info = 2,         // progress, echoes and help; text is printed unchanged
    e_msg_read_line = 3,    // read one line from the user (a password); text is the prompt to show
    e_msg_file_written = 4, // an output file is complete; text is its UTF-8 path
    e_msg_warning = 5,      // a problem that left the output written; text is the message
};

// Where a problem happened: the input file (empty when the problem is not
// about one) and the page (0 when it is not about one page).
struct MessageSubject {
    std::string file;
    int32_t page = 0;
};

// "<file>: <reason>", "<file>, page <n>: <reason>", or the reason alone
// without a file.
std::string DescribeProblem(const MessageSubject& subject, const std::string& reason);

// The message sink: kind, text (NUL-terminated UTF-8 or null) and the user
// pointer of the record. For e_msg_read_line it returns the line read,
// without its end of line, or null when nothing can be read; the result of
// the other kinds is not used.
using ConverterCallback = const char* (*)(int kind, const char* text, void* user_data);

// Error codes left in m_result (also the process's exit status).
enum ResultCode : int32_t {
    e_result_ok = 0,
    e_result_subfolder = 1,       // an output sub-folder could not be created
    e_result_usage = 1,           // a command-line error
    e_result_init = 2,            // SDK set-up failed, or an illegal overprint value ended the run
    e_result_output_file = 3,     // an output could not be created, or was written for an earlier document
    e_result_document = 4,        // a document could not be opened or processed
    e_result_password = 5,        // a document was not opened for lack of a valid password
    e_result_page = 6,            // a page was not converted, or writing the TIFF file failed
};

struct ConverterOptions {
    int32_t m_result = e_result_ok;
    int32_t m_verbosity = 1;
    bool m_subfolders = false;
    std::string m_box;
    std::string m_rotate;
    std::string m_clip;
    std::string m_pages;
    std::string m_format;
    std::string m_icc_rgb;
    std::string m_config;
    std::string m_icc_cmyk;
    std::string m_prefix;
    std::string m_extension = ".pdf";
    std::string m_separator = "/";
    double m_gamma = 0;
    int32_t m_quality = 80;
    double m_dpi = 92;
    int32_t m_vres = -1;
    int32_t m_hres = -1;
    int32_t m_digits = -1;
    std::string m_output_folder;
    std::string m_password;
    bool m_transparent_page = false;
    bool m_printmode = false;
    bool m_noannots = false;
    bool m_nosmooth = false;
    bool m_multipage = false;
    bool m_gray = false;
    bool m_mono = false;
    bool m_cmyk = false;
    bool m_noprompt = false;
    // Whether the host can ask for a password at all (the console can only
    // on a terminal); without, a document needing one is refused as with
    // --noprompt.
    bool m_can_prompt = true;
    bool m_dither = false;
    std::string m_op = "pdfx";
    int64_t m_max_memory = 1024;        // MiB the pixels of one page may take; larger pages are drawn in strips
    int64_t m_max_pixels = int64_t{1} << 32; // pages with more pixels are refused (PDFDraw's default)
    ConverterCallback m_callback = nullptr;
    void* m_user_data = nullptr;
    // The file and page being converted (see SubjectScope), and the
    // warnings given about them so far.
    MessageSubject m_subject;
    mutable std::set<std::string> m_subject_warnings;
    // The input name of the command line being walked, as typed.
    std::string m_named_input;
    // What the run wrote so far (see OutputRegistry.h); a file written once
    // is never replaced by a later one of the same run.
    std::unique_ptr<OutputRegistry> m_outputs;

    ConverterOptions();
    ConverterOptions(const ConverterOptions&) = delete;
    ConverterOptions& operator=(const ConverterOptions&) = delete;
    // Wipes the password before the memory is released.
    ~ConverterOptions();

    // Messages through the sink; nothing happens without one.
    void Error(const std::string& text) const { Send(e_msg_error, text.c_str()); }
    void Error(const MessageSubject& subject, const std::string& reason) const
    {
        Error(DescribeProblem(subject, reason));
    }
    // Warnings go out at verbosity 1 and above; without a subject they are
    // about the file and page being converted, each reason once for them
    // (an element drawn many times fails many times).
    void Warning(const MessageSubject& subject, const std::string& reason) const
    {
        if (Verbose())
            Send(e_msg_warning, DescribeProblem(subject, reason).c_str());
    }
    void Warning(const std::string& reason) const
    {
        if (m_subject_warnings.insert(reason).second)
            Warning(m_subject, reason);
    }
    void Info(const std::string& text) const { Send(e_msg_info, text.c_str()); }
    void FileWritten(const std::string& path) const { Send(e_msg_file_written, path.c_str()); }
    // One line from the user, asked for with `prompt`; null without a sink
    // or when nothing was read.
    const char* ReadLine(const std::string& prompt) const { return Send(e_msg_read_line, prompt.c_str()); }
    const char* Send(int kind, const char* text) const
    {
        return m_callback ? m_callback(kind, text, m_user_data) : nullptr;
    }

    // Verbosity gates: messages of level 1 go out above 0, of level 2 above 1.
    bool Verbose() const { return m_verbosity > 0; }
    bool VeryVerbose() const { return m_verbosity > 1; }

    // Records an error code; the last one recorded is the run's result.
    void Fail(int32_t code) { m_result = code; }
};

// Makes options.m_subject the given file and page for its lifetime.
class SubjectScope {
public:
    SubjectScope(ConverterOptions& options, const std::string& file, int32_t page = 0)
        : m_options(options), m_saved(std::move(options.m_subject)),
          m_saved_warnings(std::move(options.m_subject_warnings))
    {
        m_options.m_subject = MessageSubject{file, page};
        m_options.m_subject_warnings.clear();
    }
    ~SubjectScope()
    {
        m_options.m_subject = std::move(m_saved);
        m_options.m_subject_warnings = std::move(m_saved_warnings);
    }
    SubjectScope(const SubjectScope&) = delete;
    SubjectScope& operator=(const SubjectScope&) = delete;

private:
    ConverterOptions& m_options;
    MessageSubject m_saved;
    std::set<std::string> m_saved_warnings;
};

// Overwrites a string's characters with zeros (for passwords), then empties it.
void WipeString(std::string& s);

} // namespace imprillo
