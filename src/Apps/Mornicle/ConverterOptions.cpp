/*
 * Builds problem messages and ends the settings record's life by zeroing its password.
 */
#include "Apps/Mornicle/ConverterOptions.h"

#include <cstring>

#include "Apps/Mornicle/OutputRegistry.h"

namespace imprillo {

void WipeString(std::string& s)
{
    if (!s.empty()) {
        // volatile writes: the compiler may not drop them as dead stores.
        volatile char* p = s.data();
        // Must run before clear(), which sets size() to zero.
        for (size_t i = 0; i < s.size(); ++i)
            p[i] = 0;
    }
    s.clear();
}

std::string DescribeProblem(const MessageSubject& subject, const std::string& reason)
{
    // Without a file, a page number is dropped too.
    if (subject.file.empty())
        return reason;
    std::string text = subject.file;
    if (subject.page > 0)
        text += ", page " + std::to_string(subject.page);
    return text + ": " + reason;
}

// Defined here, like the destructor, because unique_ptr needs OutputRegistry complete.
ConverterOptions::ConverterOptions() : m_outputs(std::make_unique<OutputRegistry>()) {}

ConverterOptions::~ConverterOptions()
{
    WipeString(m_password);
}

} // namespace imprillo
