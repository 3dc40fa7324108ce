// Names of the predefined CMaps of the resource document (keys of /C).
#pragma once

#include <array>
#include <string_view>

namespace vqz::ResGen {

// The names are unique and in ascending byte order, so capitals come before small letters:
// ETHK-B5-H precedes ETen-B5-H. The array size is written out: one name too many fails to compile,
// but one too few leaves an empty string_view at the end without an error, so change the count
// with the list. As keys written without escaping, names may hold only characters that IsPlainName
// accepts, as the letters, digits and hyphens here do. With 14 fonts at three objects each, 121
// CMaps bring the document to 163 objects, below the table's 300 entries.
inline constexpr std::array<std::string_view, 121> kPredefinedCMaps = {
    "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-UCS2", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
    "90pv-RKSJ-H", "90pv-RKSJ-UCS2", "90pv-RKSJ-UCS2C", "Add-RKSJ-H", "Add-RKSJ-V",
    "Adobe-CNS1-B5pc", "Adobe-CNS1-ETen-B5", "Adobe-CNS1-H-CID", "Adobe-CNS1-H-Host",
    "Adobe-CNS1-H-Mac", "Adobe-CNS1-UCS2", "Adobe-GB1-GBK-EUC", "Adobe-GB1-GBpc-EUC",
    "Adobe-GB1-H-CID", "Adobe-GB1-H-Host", "Adobe-GB1-H-Mac", "Adobe-GB1-UCS2",
    "Adobe-Japan1-90ms-RKSJ", "Adobe-Japan1-90pv-RKSJ", "Adobe-Japan1-H-CID", "Adobe-Japan1-H-Host",
    "Adobe-Japan1-H-Mac", "Adobe-Japan1-PS-H", "Adobe-Japan1-PS-V", "Adobe-Japan1-UCS2",
    "Adobe-Korea1-H-CID", "Adobe-Korea1-H-Host", "Adobe-Korea1-H-Mac", "Adobe-Korea1-KSCms-UHC",
    "Adobe-Korea1-KSCpc-EUC", "Adobe-Korea1-UCS2", "B5pc-H", "B5pc-UCS2", "B5pc-UCS2C", "B5pc-V",
    "CNS-EUC-H", "CNS-EUC-V", "ETHK-B5-H", "ETHK-B5-V", "ETen-B5-H", "ETen-B5-UCS2", "ETen-B5-V",
    "ETenms-B5-H", "ETenms-B5-V", "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V", "GB-EUC-H",
    "GB-EUC-V", "GBK-EUC-H", "GBK-EUC-UCS2", "GBK-EUC-V", "GBK2K-H", "GBK2K-V", "GBKp-EUC-H",
    "GBKp-EUC-V", "GBT-EUC-H", "GBT-EUC-V", "GBpc-EUC-H", "GBpc-EUC-UCS2", "GBpc-EUC-UCS2C",
    "GBpc-EUC-V", "H", "HKdla-B5-H", "HKdla-B5-V", "HKdlb-B5-H", "HKdlb-B5-V", "HKgccs-B5-H",
    "HKgccs-B5-V", "HKm314-B5-H", "HKm314-B5-V", "HKm471-B5-H", "HKm471-B5-V", "HKscs-B5-H",
    "HKscs-B5-V", "Identity-H", "Identity-V", "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H",
    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-UCS2", "KSCms-UHC-V", "KSCpc-EUC-H",
    "KSCpc-EUC-UCS2", "KSCpc-EUC-UCS2C", "UCS2-90ms-RKSJ", "UCS2-90pv-RKSJ", "UCS2-B5pc",
    "UCS2-ETen-B5", "UCS2-GBK-EUC", "UCS2-GBpc-EUC", "UCS2-KSCms-UHC", "UCS2-KSCpc-EUC",
    "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H",
    "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H",
    "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H",
    "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V", "V",
};

} // namespace vqz::ResGen
