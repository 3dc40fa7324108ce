#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FakeDocument.h"
#include "SDF/Name.h"
#include "SDF/NameTable.h"

using namespace vqz::SDF;
using vqz::SDF::testing::Written;

namespace {

// The source tree, from the test data folder the build names (tests/data).
std::filesystem::path ProjectRoot() {
    return std::filesystem::path(FOLIAN_TEST_DATA).parent_path().parent_path();
}

// Every name of the list kept in the repository is found at its listed slot,
// also the few that the hash does not send there, and no other slot is used.
TEST(NameTable, EveryListedNameIsFoundAtItsSlot) {
    // The list lives with its generator script, outside the test data.
    std::ifstream list(ProjectRoot() / "scripts/data/predefined_names.txt");
    ASSERT_TRUE(list.good());
    std::string line;
    int count = 0;
    bool used[kNameTableSlots] = {};
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        int slot = std::stoi(line.substr(0, tab));
        std::string text = line.substr(tab + 1);
        EXPECT_EQ(FindPredefinedName(text.data(), text.size()), slot) << text;
        EXPECT_STREQ(PredefinedNameText(slot), text.c_str());
        used[slot] = true;
        ++count;
    }
    EXPECT_EQ(count, 627);
    EXPECT_EQ(count, int(Names::kPredefinedNameCount));
    for (uint32_t s = 0; s < kNameTableSlots; ++s) {
        if (!used[s]) {
            EXPECT_STREQ(PredefinedNameText(s), "") << s;
        }
    }
}

// The committed table is what the generator makes from the list.
TEST(NameTable, MatchesItsGenerator) {
    ASSERT_EQ(std::system("command -v python3 >/dev/null 2>&1"), 0)
        << "python3 is missing (scripts/install-deps.sh installs it)";
    const std::string script = (ProjectRoot() / "scripts" / "gen_name_table.py").string();
    EXPECT_EQ(std::system(("python3 '" + script + "' --check").c_str()), 0);
}

TEST(NameTable, LookupsAndTheHash) {
    struct Case {
        const char* text;
        int32_t slot;
    } cases[] = {
        {"Type", 234},   {"Pages", 495}, {"Root", 619},  {"Length", 806}, {"Filter", 76},
        {"Encrypt", 817}, {"Info", 529},  {"Page Element", 557},
        {"VQZ", 318},    {"_folian_default_AP", 768},  // not reached by the hash
        {"type", -1},    {"Types", -1},  {"", -1},     {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPredefinedName(c.text, std::strlen(c.text)), c.slot) << c.text;
    EXPECT_EQ(NameHash("Type", 4), 234u);
    EXPECT_EQ(FindPredefinedName("Ty\0e", 4), -1);
    EXPECT_EQ(Names::e_Type, 234);
    EXPECT_EQ(Names::e_Page_Element, 557);
    EXPECT_EQ(Names::e__notdef, 762);
}

TEST(Name, PredefinedNamesOwnNoTextOthersACopy) {
    Name type("Type");
    Name mine("MyKey");
    Name by_id(Names::e_Pages);
    EXPECT_FALSE(type.OwnsText());
    EXPECT_EQ(type.GetId(), 234);
    EXPECT_EQ(type.GetName(), PredefinedNameText(234));
    EXPECT_TRUE(mine.OwnsText());
    EXPECT_EQ(mine.GetId(), -1);
    EXPECT_STREQ(mine.GetName(), "MyKey");
    EXPECT_STREQ(by_id.GetName(), "Pages");

    std::unique_ptr<Obj> clone(mine.Clone());
    EXPECT_NE(clone->GetName(), mine.GetName());
    EXPECT_STREQ(clone->GetName(), "MyKey");

    // Switching between table and heap text frees what was owned (checked
    // under AddressSanitizer), also when the new text is the old one.
    mine.SetName("Type");
    EXPECT_FALSE(mine.OwnsText());
    mine.SetName("Other");
    mine.SetName(mine.GetName());
    EXPECT_STREQ(mine.GetName(), "Other");
}

TEST(Name, WritesEscapes) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"Type", "/Type"},
        {"Page Element", "/Page#20Element"},
        {"A B", "/A#20B"},
        {"a#b", "/a#23b"},
        {"caf\xE9", "/caf#E9"},
        {"x(y)/<>[]{}%", "/x#28y#29#2F#3C#3E#5B#5D#7B#7D#25"},
        {"tab\there\x7F", "/tab#09here#7F"},
        {"", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(Name(c.text)), c.written) << c.text;
}

} // namespace
