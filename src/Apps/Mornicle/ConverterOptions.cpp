#include "Apps/Mornicle/ConverterOptions.h"

#include <cstring>

namespace imprillo {

void WipeString(std::string& s)
{
    if (!s.empty()) {
        // volatile writes: the compiler may not drop them as dead stores.
        volatile char* p = s.data();
        for (size_t i = 0; i < s.size(); ++i)
            p[i] = 0;
    }
    s.clear();
}

ConverterOptions::~ConverterOptions()
{
    WipeString(m_password);
}

} // namespace imprillo
